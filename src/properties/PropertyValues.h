#pragma once
// Display texts of property values and back, per camera SDK. A value travels through the
// settings dialog and the settings file as its text, compared exactly (case and spaces count),
// so the odd-looking texts ("1.23)", "Average Metering ", "+   2/3") are values in their own
// right and must come out and go in character for character.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "camera/CameraSdk.h"
#include "camera/CameraProperty.h"

// The text of the code's row in the property's column for the SDK, or null without a row.
// CDSDK codes are looked up as unsigned 16-bit numbers; the PRSDK colour gain, contrast and
// sharpness codes as signed numbers of whatever width they were read with.
const wchar_t* FindPropertyValueText(CameraProperty property, CameraSdk sdk, uint32_t code);

// The text of a code: its row's text, else the table's fall-back for the SDK. The text belongs
// to the table.
const wchar_t* PropertyValueText(CameraProperty property, CameraSdk sdk, uint32_t code);

// The code of a text for PRSDK and EDSDK: the first row, in table order, whose text for the SDK
// equals it, else one of the texts the conversion also accepts, else 0. Signed PRSDK values come
// as the pattern of the written width ("Low" is 0xFF), EDSDK ones as 32-bit numbers.
// Under CDSDK only flash compensation converts; no match gives kCdNoFlashCompensation.
uint32_t PropertyValueCode(CameraProperty property, CameraSdk sdk, const wchar_t* text);

// CDSDK flash compensation that matches no text; the setter then leaves the camera unchanged.
constexpr uint16_t kCdNoFlashCompensation = 0xFF;

// The CDSDK flash-compensation codes in code order (the values offered when the camera has a
// flash compensation at all).
constexpr int kCdCompensationCount = 25;
uint16_t CdCompensationCode(int index);

// EDSDK image size: the value is the whole image-quality code, its text the interface string
// whose id the camera's image-quality map gives for it.
using ResourceStringLookup = std::function<std::wstring(int stringId)>;
using QualityMap = std::map<int32_t, int32_t>;

// False when the map has no entry for the code (or there is no map).
bool EdsImageSizeText(const QualityMap* map, uint32_t code, const ResourceStringLookup& lookup,
                      std::wstring* text);
// The first code, in increasing order, whose string equals the text; false without one.
bool EdsImageSizeCode(const QualityMap* map, const wchar_t* text,
                      const ResourceStringLookup& lookup, uint32_t* code);
