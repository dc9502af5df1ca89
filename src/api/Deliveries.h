#pragma once
// Results handed to the host: each delivery copies what it hands over and calls the host's
// function on a thread of its own, so the library never waits for the host.

// The live quality measures moved far enough to be reported: stores them as the last reported
// triple and calls the host's live-quality callback (when one is set) on a new thread.
void DeliverLiveQuality(float faceness, float centered, float resolution);
