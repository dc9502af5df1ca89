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
// the eye openings, and on stills an eye-contour network (EyeNet.h) moves each eye most of the
// way on to the centre of its opening's contour (two crops, the second centred on the first's
// answer); last the face mesh (EyeNet.h's face_mesh), which sees the whole face, moves each eye
// half-way to where it puts the eye opening.
#include <functional>
#include <string_view>
#include <vector>

#include "Cascade.h"
#include "EyeNet.h"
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
    // The eye-contour network (scripts/convert-eye-model.py's file, optional): the last step
    // of the eye search on stills.
    std::string_view eyeNet = {};
    // The face mesh (the same converter's file, optional): on stills, after the eye-contour
    // network.
    std::string_view faceMesh = {};
};

// The ids of the engine's parameters.
enum EngineParameter : int {
    kParamRollLimit = 11,    // 1: accept an eye pair only up to the largest roll angle; 0: any
    kParamLargestRoll = 12,  // the largest roll angle accepted, in degrees
    kParamSearchDepth = 13,  // changes nothing
};

class FaceFinder {
public:
    // `refiner`: the last step of the eye search, the compiled-in model unless given (an empty
    // model leaves the eyes where the search put them).
    explicit FaceFinder(const FaceFinderTexts& texts, EyeRefiner refiner = EyeRefiner());

    // Still pictures: thorough search. Live frames: a smaller working picture, and first a
    // search near the previous frame's face.
    bool findStill(const Picture& picture, EyePair& eyes);
    // With `facenessFound`, a live frame's eyes also get their faceness (as faceness() gives
    // it), judged on the grey working picture the search made of the frame anyway.
    bool findLive(const Picture& picture, EyePair& eyes, double* facenessFound = nullptr);
    // The next live frame is searched as if it were the first (a new scene).
    void forgetLiveFace() { lastLiveFace_ = Rect{}; }

    // Engine parameters (EngineParameter): the roll limit and the largest roll angle bound the
    // eye pairs accepted. kParamSearchDepth (set to 0 before every still) and any other id are
    // accepted and change nothing: the search is always the thorough one.
    void setParameter(int id, int value);
    // Whether a still's two eyes go to the eye-contour network side by side (on a second thread):
    // only worth it with a second processor to run it (true unless told otherwise).
    void setEyesSideBySide(bool sideBySide) { eyesSideBySide_ = sideBySide; }

    // The 0–10 quality measures (Quality.h) that need the face cascade: faceness.
    double faceness(const Picture& picture, const EyePair& eyes) const;
    // The same with the levelled window judged as it is and mirrored, the two averaged (with
    // `bothWays`): a face and its mirror image then score alike, as the choice between faces needs.
    double faceness(const Picture& picture, const EyePair& eyes, bool bothWays) const;

    const Cascade& faceCascade() const { return face_; }

private:
    // How the eyes of a face box are looked for: the box is resampled to `patchFace` wide
    // (plus a margin) and the eye cascade searched there with `scaleStep`; with `glasses` the
    // spectacles cascade looks where the plain one sees nothing.
    struct EyeSearch {
        int patchFace;
        double scaleStep;
        bool glasses;
    };

    // Stills. The face and its eyes as the cascades and the regression find them.
    // The face boxes (in the still's pixels) one still's search has searched for their eyes, and
    // what it found: the second cascade's vote and the steps after a failed choice come back to
    // boxes already searched, and a box searched again gives the same eyes.
    struct SearchedBoxes {
        struct Box {
            Rect face;
            bool blind;  // by blindEyes, else by stillEyes
            bool found;
            EyePair eyes;
        };
        std::vector<Box> boxes;
    };
    bool searchStill(const Picture& picture, EyePair& eyes) const;
    bool findOnCoarse(const Picture& picture, const Picture& small, const DetectOptions& o, SearchedBoxes& searchedBoxes,
                      EyePair& eyes) const;
    // The face among `faces` (found on `searched`, a working picture searched with `o`: the face
    // cascade's accepted `windows` grouped as `o` says), its eyes in `eyes`; a weakly supported
    // one is put to the second cascade's vote.
    bool chooseStillFace(const Picture& picture, const Picture& searched, const DetectOptions& o,
                         const std::vector<Detection>& windows, const std::vector<Detection>& faces,
                         SearchedBoxes& searchedBoxes, EyePair& eyes) const;
    bool secondOpinion(const Picture& picture, const Picture& searched, const DetectOptions& o,
                       const std::vector<Detection>& windows, const std::vector<Detection>& faces,
                       SearchedBoxes& searchedBoxes, EyePair& eyes) const;
    // The face among `ranked` (boxes on `searched`, the grey working picture of `picture`).
    bool chooseFace(const Picture& picture, const Picture& searched, const std::vector<const Detection*>& ranked,
                    SearchedBoxes& searchedBoxes, EyePair& eyes, int* support) const;
    bool blindFace(const Picture& picture, const Picture& small, const std::vector<const Detection*>& ranked,
                   SearchedBoxes& searchedBoxes, EyePair& eyes) const;
    // stillEyes (or with `blind`, blindEyes) of `face`, searched once per box.
    bool boxEyes(const Picture& picture, const Rect& face, bool blind, SearchedBoxes& searchedBoxes, EyePair& eyes) const;
    // The eyes of a clear face box in which the eye search saw none: its average eye positions
    // moved by the regression, kept when the face cascade accepts the face levelled on them.
    bool blindEyes(const Picture& picture, const Rect& face, EyePair& eyes) const;
    bool findAcrossEdges(const Picture& picture, const Picture& small, const DetectOptions& o,
                         SearchedBoxes& searchedBoxes, EyePair& eyes) const;
    bool stillEyes(const Picture& picture, const Rect& face, EyePair& eyes) const;
    int refineOnEyeLine(const Picture& picture, EyePair& eyes) const;  // eyes seen

    // Live frames. The face boxes (working-picture pixels, sw × sh): near the last frame's
    // face, or else from a pre-search of the whole frame.
    std::vector<Detection> findLiveFaces(const Picture& picture, int sw, int sh, const DetectOptions& o);
    bool liveEyes(const Picture& picture, const Rect& face, EyePair& eyes) const;
    // The last frame's face followed by its eyes alone (no search for the face); false: lost.
    bool followLiveFace(const Picture& picture, int sw, int sh, EyePair& eyes, double* facenessFound);
    double liveFaceness(const Picture& picture, const EyePair& eyes) const;
    // The grey patches around the eyes of a live frame whose eyes were searched for, and the
    // eyes of a later frame found where those patches match it best; false: a poor match.
    void keepEyePatches(const Picture& picture, const EyePair& eyes);
    bool matchEyePatches(const Picture& picture, EyePair& eyes) const;

    // Both.
    // False: the pair is lost. `thorough` (stills): from several starts, twice.
    bool refineOnOpenings(const Picture& picture, EyePair& eyes, bool thorough = true) const;
    // Stills with the network, after the search: each eye moved toward the centre of its
    // opening's contour. False: the pair moved out of the roll limit.
    bool placeOnOpenings(const Picture& picture, EyePair& eyes) const;
    // Stills with the face mesh, after the eye-contour network: each eye moved half-way to the
    // mesh's. False: the pair moved out of the roll limit.
    bool placeOnMesh(const Picture& picture, EyePair& eyes) const;
    // Runs `work(0)` here and `work(1)` on a second thread when eyesSideBySide_ (else here too).
    void bothSideBySide(const std::function<void(int)>& work) const;
    bool rollAccepted(const EyePair& eyes) const;
    // The eyes of `face` seen on one patch. `seen` (if given) receives the number of eyes the
    // cascade saw. `tracked` (live frames): the eye boxes of the frame before, searched near
    // first, and updated with the boxes found.
    bool searchPatch(const Picture& picture, const Rect& face, const EyeSearch& search, EyePair& eyes, int* seen,
                     Rect* tracked = nullptr) const;
    // The eye cascade's candidates in a region; where it sees none, the spectacles one's
    // (with `glasses`).
    std::vector<Detection> detectEyes(const Picture& grey, const DetectOptions& o, bool glasses) const;
    // faceness of eyes given in the pixels of `picture`, judged on its working picture.
    double facenessOn(const Picture& working, const Picture& picture, const EyePair& eyes) const;

    Cascade face_;
    Cascade eye_;
    Cascade glassesEye_;  // empty (no stages) when not given
    bool hasGlassesEye_ = false;
    Cascade secondFace_;
    bool hasSecondFace_ = false;
    EyeRefiner refiner_;
    EyeNet eyeNet_;  // empty when not given
    EyeNet faceMesh_;  // empty when not given
    bool eyesSideBySide_ = true;
    bool limitRoll_ = true;
    int maxRollDegrees_ = 90;
    Rect lastLiveFace_{};  // in working-picture pixels of the last live frame; empty: none
    EyePair lastLiveEyes_;  // its eyes, in frame pixels
    int liveFramesFollowed_ = 0;  // frames since the face was last searched for
    // The last live frame's working picture, and the part of it that was made (the rest is 0).
    Picture liveWorking_;
    Rect liveWorkingMade_{};
    // The eye boxes (live patch pixels) the last live frame's eyes were found with, left and
    // right eye; width 0: none. The eye search of the next frame looks near them first.
    mutable Rect liveEyeBox_[2] = {};
    // The grey patches around the eyes of the last live frame searched for its eyes, each of
    // blocks of patchBlock_ × patchBlock_ frame pixels; patchAt_ is each patch's top-left corner
    // in frame pixels, patchEyes_ the eyes it was cut around. patchBlock_ 0: none.
    std::vector<std::uint8_t> eyePatch_[2];
    int patchBlock_ = 0, patchWidth_ = 0, patchHeight_ = 0;
    int patchAt_[2][2] = {};
    EyePair patchEyes_;
};

}  // namespace zrv::imaging
