/*
 * Offers the caller's visitor each value a CDSDK camera lists for one property, and finds the
 * typed calls for properties that have their own. The property's row picks the release-setting
 * enumeration, the image-format one or a set of calls from kValueCalls. Whichever it is, a walk
 * runs reset, next and release in that order, and ends at a failed next, a visitor returning true
 * or the limit. Reset and release failures come back in separate fields, while a failed next is
 * simply the end.
 */
#include "properties/CdValueWalk.h"

namespace {

using P = CameraProperty;

// All of these share one signature per role: get (source, u16*), set (source, u16),
// reset (source, enum*), next (enum, u16*), release (enum).
constexpr CdValueCalls kValueCalls[] = {
    {P::ShootingMode, &CdSdkTable::CDGetShootingMode, &CdSdkTable::CDSetShootingMode,
     &CdSdkTable::CDEnumShootingModeReset, &CdSdkTable::CDEnumShootingModeNext,
     &CdSdkTable::CDEnumShootingModeRelease},
    {P::TvValue, &CdSdkTable::CDGetTvValue, &CdSdkTable::CDSetTvValue,
     &CdSdkTable::CDEnumTvValueReset, &CdSdkTable::CDEnumTvValueNext,
     &CdSdkTable::CDEnumTvValueRelease},
    {P::AvValue, &CdSdkTable::CDGetAvValue, &CdSdkTable::CDSetAvValue,
     &CdSdkTable::CDEnumAvValueReset, &CdSdkTable::CDEnumAvValueNext,
     &CdSdkTable::CDEnumAvValueRelease},
    {P::WhiteBalance, &CdSdkTable::CDGetWBSetting, &CdSdkTable::CDSetWBSetting,
     &CdSdkTable::CDEnumWBSettingReset, &CdSdkTable::CDEnumWBSettingNext,
     &CdSdkTable::CDEnumWBSettingRelease},
    {P::AutoFocusDistance, &CdSdkTable::CDGetAFDistanceSetting,
     &CdSdkTable::CDSetAFDistanceSetting, &CdSdkTable::CDEnumAFDistanceSettingReset,
     &CdSdkTable::CDEnumAFDistanceSettingNext, &CdSdkTable::CDEnumAFDistanceSettingRelease},
    {P::ExposureCompensation, &CdSdkTable::CDGetExposureComp, &CdSdkTable::CDSetExposureComp,
     &CdSdkTable::CDEnumExposureCompReset, &CdSdkTable::CDEnumExposureCompNext,
     &CdSdkTable::CDEnumExposureCompRelease},
    // Flash modes are read and written with the flash setting; only the walk is their own.
    {P::FlashMode, nullptr, nullptr, &CdSdkTable::CDEnumFlashSettingReset,
     &CdSdkTable::CDEnumFlashSettingNext, &CdSdkTable::CDEnumFlashSettingRelease},
};

using ResetFn = decltype(&::CDEnumAvValueReset);
using NextFn = decltype(&::CDEnumAvValueNext);
using ReleaseFn = decltype(&::CDEnumAvValueRelease);

// The slot is read from g_cdSdk at the time of the call, so the table must be filled first. The
// cast checks nothing: Fn has to match the real signature, which is why one AvValue type can serve
// each role.
template <class Fn>
Fn Call(FARPROC CdSdkTable::*slot) {
    return reinterpret_cast<Fn>(g_cdSdk.*slot);
}

}  // namespace

// Null means the property has no calls of this kind. The FlashMode entry has null get and set, so
// only its walk members may be called.
const CdValueCalls* CdValueCallsOf(CameraProperty property) {
    for (const CdValueCalls& c : kValueCalls)
        if (c.property == property) return &c;
    return nullptr;
}

CdWalkResult WalkCdValues(CameraProperty property, cdHSource source, bool countFirst,
                          const std::function<bool(uint32_t value)>& visit) {
    CdWalkResult r;
    cdHEnum enumeration = nullptr;
    const PropertyRow& row = PropertyRowOf(property);

    // A failed release does not undo the visits already made; the caller decides whether to use
    // what it saw.
    auto finish = [&](cdError releaseResult) {
        if (!CdSucceeded(releaseResult)) {
            r.releaseFailed = true;
            r.releaseError = releaseResult;
        }
        return r;
    };
    // A reset can fail and still have filled in a handle, so any handle is given back. The result
    // of that release is dropped, leaving the reset error as the one reported.
    auto failedReset = [&](cdError resetResult, ReleaseFn release) {
        r.resetFailed = true;
        r.resetError = resetResult;
        if (enumeration) release(enumeration);
        return r;
    };

    if (row.cd.access == CdAccess::ReleaseSetting) {
        auto release = CDSDK_FN(CDEnumRelCamSettingDataRelease);
        cdError e = CDSDK_FN(CDEnumRelCamSettingDataReset)(source, row.cd.setting, &enumeration,
                                                           &r.elementSize);
        if (!CdSucceeded(e)) return failedReset(e, release);
        // With the trait set and a reported size of 4, for instance, next is not called, but the
        // enumeration is still released below.
        if (!row.Has(kCdWalksOnlyTwoByteValues) || r.elementSize == 2) {
            for (uint32_t n = 0; n < kCdEnumerationLimit; ++n) {
                // Cleared for each step because next is given room for only 2 bytes and the upper
                // half must stay zero.
                uint32_t value = 0;
                if (!CdSucceeded(CDSDK_FN(CDEnumRelCamSettingDataNext)(enumeration, 2, &value)))
                    break;
                if (visit(value)) break;
            }
        }
        return finish(release(enumeration));
    }

    if (row.cd.access == CdAccess::ImageSize ||
        row.cd.access == CdAccess::CompressionQuality) {
        auto release = CDSDK_FN(CDEnumImageFormatAttributeRelease);
        cdError e = CDSDK_FN(CDEnumImageFormatAttributeReset)(source, &enumeration);
        if (!CdSucceeded(e)) return failedReset(e, release);
        uint32_t count = 0xFFFFFFFF;
        // Without a count the walk goes on until next fails.
        if (countFirst && !CdSucceeded(CDSDK_FN(CDGetImageFormatAttributeCount)(enumeration,
                                                                                &count)))
            count = 0xFFFFFFFF;
        // A count of 12 allows 12 steps. A missing count stays 0xFFFFFFFF and is cut to 1024 here.
        if (count > kCdEnumerationLimit) count = kCdEnumerationLimit;
        for (uint32_t i = 0; i < count; ++i) {
            cdImageFormatItem item{};
            if (!CdSucceeded(CDSDK_FN(CDEnumImageFormatAttributeNext)(enumeration, &item))) break;
            // Items are pairs and repeats are not filtered: two items of one size but different
            // quality give the visitor that size twice.
            uint32_t part = row.cd.access == CdAccess::ImageSize ? item.Size : item.Quality;
            if (visit(part)) break;
        }
        return finish(release(enumeration));
    }

    const CdValueCalls* calls = CdValueCallsOf(property);
    // The result then shows no failure and the visitor was not called, just as for an empty list.
    if (!calls) return r;  // flash compensation has no enumeration
    auto release = Call<ReleaseFn>(calls->release);
    cdError e = Call<ResetFn>(calls->reset)(source, &enumeration);
    if (!CdSucceeded(e)) return failedReset(e, release);
    for (uint32_t n = 0; n < kCdEnumerationLimit; ++n) {
        cdUInt16 value = 0;
        if (!CdSucceeded(Call<NextFn>(calls->next)(enumeration, &value))) break;
        if (visit(value)) break;
    }
    return finish(release(enumeration));
}
