#pragma once
// Finds the face and both eyes of the main person in a picture.
//
// Face: a boosted cascade over a scale pyramid of the picture shrunk to a working size; of the
// most prominent detections (size and support) whose eyes are found, the one the cascade
// accepts most clearly when levelled on its eyes wins, and a weakly supported one is put to a
// second cascade's vote. Eyes: each eye's
// region of the face box is searched with an eye cascade at the face's scale, and the eye
// centre is refined on the dark iris (gradient agreement), pulled toward the detector's
// estimate; a fitted regression step (EyeRefiner.h) then moves the pair toward the centres of
// the eye openings.
#include <string_view>

#include "Cascade.h"
#include "EyeRefiner.h"
#include "EyePair.h"
#include "Picture.h"

namespace zrv::imaging {

struct FaceFinderTexts {
    std::string_view face;  // frontal face cascade (Haar)
    std::string_view eye;   // eye cascade (Haar)
    // Eye cascade trained on eyes behind spectacles (Haar, optional): searched where the plain
    // one sees nothing.
    std::string_view glassesEye = {};
    // A second frontal-face cascade, trained apart from the first (Haar, optional): it votes
    // where the first sees a face only weakly.
    std::string_view secondFace = {};
};

class FaceFinder {
public:
    explicit FaceFinder(const FaceFinderTexts& texts);

    // Still pictures: thorough search. Live frames: a smaller working picture, and first a
    // search near the previous frame's face.
    bool findStill(const Picture& picture, EyePair& eyes);
    bool findLive(const Picture& picture, EyePair& eyes);
    // The next live frame is searched as if it were the first (a new scene).
    void forgetLiveFace() { lastLiveFace_ = Rect{}; }

    // Engine parameters (SetParameter): 11 and 12 bound the roll angle accepted for an eye
    // pair (11: on/off, 12: largest angle in degrees); 13 is the search effort (0 thorough).
    void setParameter(int id, int value);

    // The 0–10 quality measures (Quality.h) that need the face cascade: faceness.
    double faceness(const Picture& picture, const EyePair& eyes) const;

    const Cascade& faceCascade() const { return face_; }

    struct Options {
        int workingSize = 640;   // longest side of the searched still
        int liveWorkingSize = 320;
        double minFaceShare = 0.06;  // smallest face side as a share of the shorter side
        double liveMinFaceShare = 0.2;
        bool coarseFirst = true;     // stills: first look for a large face on a halved picture
        double coarseMinFaceShare = 0.2;
        int livePatchFace = 112;        // live frames: face width of the eye-search patch
        double liveEyeScaleStep = 1.15;  // and the eye search's scale step there
        double eyeDetectorWeight = 0.7;  // eye cascade's centre against the face box's average
        double irisWeight = 0.5;         // iris centre against that blend
        double eyeLineWeight = 0.5;  // stills: weight of the second eye search on the eye line
        bool eyeCascade = true;      // search the eye regions (else the face box's average eyes)
        bool refineCentre = true;    // refine on the iris
        int refinerSteps = -1;       // steps of the eye-opening regression (-1 all, 0 none)
        double refinerWeight = -1;   // its estimate against the cascade's and the iris's (-1: the model's)
        bool liveRefiner = true;     // live frames too
        bool borderSearch = true;    // stills without a face: once more with the edges repeated
        int faceTries = 3;           // stills: face boxes searched for eyes, most prominent first
        // Stills: among the tried boxes with eyes, the one whose face levelled on its eyes the
        // face cascade accepts most clearly (faceness), less this weight times the log of how
        // much less prominent it is than the first (0: simply the first with eyes).
        double verifyWeight = 0.5;
        // Stills: a chosen face with fewer merged windows than this is put to the second face
        // cascade's vote (0: never); that cascade keeps places with this many windows.
        int weakSupport = 10;
        int secondMinNeighbours = 3;
        bool glassesEye = true;      // stills: where the eye cascade sees nothing, the spectacles one looks
        // Stills: the most prominent face box, when no box has eyes, is kept with its average
        // eye positions if it merged this many windows (0: never) and the face cascade accepts
        // the face levelled on them (faceness at least this; 8 or more: every stage passed).
        int blindFaceSupport = 10;
        double blindFaceness = 8.0;
    };
    Options& options() { return options_; }

private:
    bool find(const Picture& picture, EyePair& eyes, bool live);
    int refineOnEyeLine(const Picture& picture, EyePair& eyes) const;  // eyes seen
    bool rollAccepted(const EyePair& eyes) const;
    std::vector<const Detection*> rankFaces(const std::vector<Detection>& faces) const;
    // The face among `ranked` (boxes on `searched`, the grey working picture of `picture`).
    bool chooseFace(const Picture& picture, const Picture& searched, const std::vector<const Detection*>& ranked,
                    EyePair& eyes, int* support) const;
    // faceness of eyes given in the pixels of `picture`, judged on its working picture.
    double facenessOn(const Picture& working, const Picture& picture, const EyePair& eyes) const;
    // Stills: the face among `faces` (found on `searched`, a working picture searched with `o`),
    // its eyes in `eyes`.
    bool chooseStillFace(const Picture& picture, const Picture& searched, const DetectOptions& o,
                         const std::vector<Detection>& faces, EyePair& eyes) const;
    bool secondOpinion(const Picture& picture, const Picture& searched, const DetectOptions& o,
                       const std::vector<Detection>& faces, EyePair& eyes) const;
    bool eyesInFace(const Picture& picture, const Rect& face, EyePair& eyes, bool live) const;
    bool searchEyes(const Picture& picture, const Rect& face, EyePair& eyes, bool live) const;
    void refineOnOpenings(const Picture& picture, EyePair& eyes) const;
    // `seen` (if given) receives the number of eyes the cascade saw; `glasses`: the spectacles
    // cascade looks where the plain one sees nothing (stills: live frames cannot afford it).
    // `tracked` (live frames): the eye boxes of the frame before, searched near first, and
    // updated with the boxes found.
    bool eyesInFace(const Picture& picture, const Rect& face, EyePair& eyes, int patchFace, double eyeScaleStep,
                    bool glasses, int* seen, Rect* tracked = nullptr) const;

    Cascade face_;
    Cascade eye_;
    Cascade glassesEye_;  // empty (no stages) when not given
    bool hasGlassesEye_ = false;
    Cascade secondFace_;
    bool hasSecondFace_ = false;
    // The eye cascade's candidates in a region; where it sees none, the spectacles one's
    // (with `glasses`).
    std::vector<Detection> detectEyes(const Picture& grey, const DetectOptions& o, bool glasses) const;
    EyeRefiner refiner_;
    Options options_;
    bool limitRoll_ = true;
    int maxRollDegrees_ = 90;
    Rect lastLiveFace_{};  // in working-picture pixels of the last live frame; empty: none
    // The eye boxes (live patch pixels) the last live frame's eyes were found with, left and
    // right eye; width 0: none. The eye search of the next frame looks near them first.
    mutable Rect liveEyeBox_[2] = {};
};

}  // namespace zrv::imaging
