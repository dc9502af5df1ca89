#pragma once
// Owners of SDK objects that a failing sequence must let go of: each releases what it holds
// when it goes out of scope, so a failure is one return. None of them can be copied.

#include "camera/CameraSdk.h"

// An EDSDK reference (list, stream, image), released with EdsRelease.
class EdsRef {
public:
    explicit EdsRef(EdsBaseRef ref = nullptr) : ref_(ref) {}
    ~EdsRef() {
        if (ref_) EDSDK_FN(EdsRelease)(ref_);
    }
    EdsRef(const EdsRef&) = delete;
    EdsRef& operator=(const EdsRef&) = delete;

    EdsBaseRef Get() const { return ref_; }
    // For the SDK call that hands out the reference.
    EdsBaseRef* Out() { return &ref_; }

private:
    EdsBaseRef ref_;
};

// A CDSDK enumeration that was reset successfully, released by its owner. Release() lets go of
// it at once and answers the SDK's result, for the path on which that result counts.
class CdEnumeration {
public:
    using ReleaseFunction = decltype(&::CDEnumVolumeRelease);

    CdEnumeration(cdHEnum handle, ReleaseFunction release) : handle_(handle), release_(release) {}
    ~CdEnumeration() {
        if (held_) release_(handle_);
    }
    CdEnumeration(const CdEnumeration&) = delete;
    CdEnumeration& operator=(const CdEnumeration&) = delete;

    cdHEnum Get() const { return handle_; }
    cdError Release() {
        held_ = false;
        return release_(handle_);
    }

private:
    cdHEnum handle_;
    bool held_ = true;
    ReleaseFunction release_;
};

// Undoes a sequence that did not complete: runs `undo` when it goes out of scope unless Done()
// was called. The undo step runs after the return value of a failing `return` has been made.
template <typename Undo>
class UndoUnlessDone {
public:
    explicit UndoUnlessDone(Undo undo) : undo_(undo) {}
    ~UndoUnlessDone() {
        if (!done_) undo_();
    }
    UndoUnlessDone(const UndoUnlessDone&) = delete;
    UndoUnlessDone& operator=(const UndoUnlessDone&) = delete;

    void Done() { done_ = true; }

private:
    Undo undo_;
    bool done_ = false;
};
