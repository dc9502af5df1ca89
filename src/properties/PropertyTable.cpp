// Every shooting property in one row: how each SDK reaches it, its settings key and fill
// message, its value texts, and the settings dialog's controls for it.

#include "camera/CameraProperty.h"

#include "camera/sdk/CDSDK.h"
#include "camera/sdk/EDSDK.h"
#include "camera/sdk/PRSDK.h"
#include "resources/CameraSettingsIds.h"

namespace {

constexpr const wchar_t* kNone = nullptr;

// Signed values of the PRSDK and EDSDK columns are keyed by their 32-bit pattern.
constexpr uint32_t Signed(int32_t v) { return static_cast<uint32_t>(v); }

constexpr ValueRow kShootingMode[] = {
    {0x00, L"Auto", L"Auto", L"P"},
    {0x01, L"Program", L"P", L"Tv"},
    {0x02, L"Tv", L"Tv", L"Av"},
    {0x03, L"Av", L"Av", L"M"},
    {0x04, L"Manual", L"M", L"BULB"},
    {0x05, L"A_DEP", L"A_DEP", L"A-DEP"},
    {0x06, L"M_DEP", L"M_DEP", L"DEP"},
    {0x07, L"Bulb", L"Bulb", kNone},
    {0x65, L"Manual", kNone, kNone},
    {0x66, L"Far Scene", kNone, kNone},
    {0x67, L"Fast Shutter", kNone, kNone},
    {0x68, L"Slow Shutter", kNone, kNone},
    {0x69, L"Night Scene", kNone, kNone},
    {0x6A, L"Gray Scale", kNone, kNone},
    {0x6B, L"Sepia", kNone, kNone},
    {0x6C, L"Portrait", kNone, kNone},
    {0x6D, L"Spot", kNone, kNone},
    {0x6E, L"Macro", kNone, kNone},
    {0x6F, L"BW", kNone, kNone},
    {0x70, L"Panfocus", kNone, kNone},
    {0x71, L"Vivid", kNone, kNone},
    {0x72, L"Neutral", kNone, kNone},
    {0x80, kNone, L"CAMERAM", kNone},
    {0x81, kNone, L"MYCOLOR", kNone},
    {0x82, kNone, L"PORTRAIT", kNone},
    {0x83, kNone, L"LANDSCAPE", kNone},
    {0x84, kNone, L"NIGHTSCENE", kNone},
    {0x85, kNone, L"FOREST", kNone},
    {0x86, kNone, L"SNOW", kNone},
    {0x87, kNone, L"BEACH", kNone},
    {0x88, kNone, L"FIREWORKS", kNone},
    {0x89, kNone, L"PARTY", kNone},
    {0x8A, kNone, L"NIGHTSNAP", kNone},
    {0x8B, kNone, L"STITCH", kNone},
    {0x8C, kNone, L"MOVIE", kNone},
    {0x8D, kNone, L"CUSTOM", kNone},
    {0x8E, kNone, L"INTERVAL", kNone},
    {0x8F, kNone, L"DIGITALMACRO", kNone},
    {0x90, kNone, L"LONGSHUTTER", kNone},
    {0x91, kNone, L"UNDERWATER", kNone},
    {0x92, kNone, L"KIDSANDPETS", kNone},
    {0x93, kNone, L"FASTSHUTTER", kNone},
    {0x94, kNone, L"SLOWSHUTTER", kNone},
    {0x95, kNone, L"CUSTOM1", kNone},
    {0x96, kNone, L"CUSTOM2", kNone},
    {0x97, kNone, L"NEUTRAL", kNone},
    {0x98, kNone, L"GRAY", kNone},
    {0x99, kNone, L"SEPIA", kNone},
    {0x9A, kNone, L"VIVID", kNone},
    {0x9B, kNone, L"SPORTS", kNone},
    {0x9C, kNone, L"MACRO", kNone},
    {0x9D, kNone, L"SUPERMACRO", kNone},
    {0x9E, kNone, L"PANFOCUS", kNone},
    {0x9F, kNone, L"BW", kNone},
    {0xA0, kNone, L"FLASHINHIBIT", kNone},
    {0xFFFF, L"(Invalid)", kNone, kNone},
};

constexpr ValueRow kAperture[] = {
    {0x00, L"(No Lens)", kNone, kNone},
    {0x08, L"f/1.0", L"1.0", L"1.0"},
    {0x0B, L"f/1.1", L"1.1", L"1.1"},
    {0x0C, L"f/1.2", L"1.2", L"1.2"},
    {0x0D, L"f/1.2", L"1.23)", L"1.23)"},
    {0x10, L"f/1.4", L"1.4", L"1.4"},
    {0x13, L"f/1.6", L"1.6", L"1.6"},
    {0x14, L"f/1.8", L"1.8", L"1.8"},
    {0x15, L"f/1.8", L"1.83)", L"1.83)"},
    {0x18, L"f/2.0", L"2.0", L"2.0"},
    {0x1B, L"f/2.2", L"2.2", L"2.2"},
    {0x1C, L"f/2.5", L"2.5", L"2.5"},
    {0x1D, L"f/2.5", L"2.53)", L"2.53)"},
    {0x20, L"f/2.8", L"2.8", L"2.8"},
    {0x23, L"f/3.2", L"3.2", L"3.2"},
    {0x24, L"f/3.5", L"3.5", L"3.5"},
    {0x25, L"f/3.5", L"3.53)", L"3.53)"},
    {0x28, L"f/4.0", L"4.0", L"4.0"},
    {0x2B, L"f/4.5", L"4.53)", L"4.5)"},
    {0x2C, L"f/4.5", L"4.5", L"4.5"},
    {0x2D, L"f/5.0", L"5.63)", L"5.0"},
    {0x30, L"f/5.6", L"5.6", L"5.6"},
    {0x33, L"f/6.3", L"6.3", L"6.3"},
    {0x34, L"f/6.7", L"6.7", L"6.7"},
    {0x35, L"f/7.1", L"7.1", L"7.1"},
    {0x38, L"f/8.0", L"8.0", L"8.0"},
    {0x3B, L"f/9.0", L"9.0", L"9.0"},
    {0x3C, L"f/9.5", L"9.5", L"9.5"},
    {0x3D, L"f/10", L"10", L"10"},
    {0x40, L"f/11", L"11", L"11"},
    {0x43, L"f/13", L"13.33)", L"13.33)"},
    {0x44, L"f/13", L"13", L"13"},
    {0x45, L"f/14", L"14", L"14"},
    {0x48, L"f/16", L"16", L"16"},
    {0x4B, L"f/18", L"18", L"18"},
    {0x4C, L"f/19", L"19", L"19"},
    {0x4D, L"f/20", L"20", L"20"},
    {0x50, L"f/22", L"22", L"22"},
    {0x53, L"f/25", L"25", L"25"},
    {0x54, L"f/27", L"27", L"27"},
    {0x55, L"f/29", L"29", L"29"},
    {0x58, L"f/32", L"32", L"32"},
    {0x5B, L"f/36", L"36", L"36"},
    {0x5C, L"f/38", L"38", L"38"},
    {0x5D, L"f/40", L"40", L"40"},
    {0x60, L"f/45", L"45", L"45"},
    {0x63, L"f/51", L"51", L"51"},
    {0x64, L"f/54", L"54", L"54"},
    {0x65, L"f/57", L"57", L"57"},
    {0x68, L"f/64", L"64", L"64"},
    {0x6B, L"f/72", L"72", L"72"},
    {0x6C, L"f/76", L"76", L"76"},
    {0x6D, L"f/81", L"81", L"80"},
    {0x70, L"f/91", L"91", L"91"},
    {0xFF, kNone, kNone, L"Error"},
    {0x7FFE, L"Max", kNone, kNone},
    {0x7FFF, L"Open", kNone, kNone},
    {0xFFFF, L"(NA)", kNone, kNone},
};

constexpr ValueRow kShutterSpeed[] = {
    {0x04, L"Bulb", L"Bulb", kNone},
    {0x0C, kNone, kNone, L"BULB"},
    {0x10, L"30", L"30", L"30"},
    {0x13, L"25", L"25", L"25"},
    {0x14, L"20", L"20", L"20"},
    {0x15, L"20", L"20.33)", L"20.33)"},
    {0x18, L"15", L"15", L"15"},
    {0x1B, L"13", L"13", L"13"},
    {0x1C, L"10", L"10", L"10"},
    {0x1D, L"10", L"10.33)", L"10.33)"},
    {0x20, L"8", L"8", L"8"},
    {0x23, L"6", L"6.33)", L"6.33)"},
    {0x24, L"6", L"6", L"6"},
    {0x25, L"5", L"5", L"5"},
    {0x28, L"4", L"4", L"4"},
    {0x2B, L"3.2", L"3.2", L"3.2"},
    {0x2C, L"3", L"3", L"3"},
    {0x2D, L"2.5", L"2.5", L"2.5"},
    {0x30, L"2", L"2", L"2"},
    {0x33, L"1.6", L"1.6", L"1.6"},
    {0x34, L"1.5", L"1.5", L"1.5"},
    {0x35, L"1.3", L"1.3", L"1.3"},
    {0x38, L"1", L"1", L"1"},
    {0x3B, L"0.8", L"0.8", L"0.8"},
    {0x3C, L"0.7", L"0.7", L"0.7"},
    {0x3D, L"0.6", L"0.6", L"0.6"},
    {0x40, L"0.5", L"0.5", L"0.5"},
    {0x43, L"0.4", L"0.4", L"0.4"},
    {0x44, L"0.3", L"0.3", L"0.3"},
    {0x45, L"0.3", L"0.33)", L"0.33)"},
    {0x48, L"1/4", L"1/4", L"1/4"},
    {0x4B, L"1/5", L"1/5", L"1/5"},
    {0x4C, L"1/6", L"1/6", L"1/6"},
    {0x4D, L"1/6", L"1/6.33)", L"1/6.33)"},
    {0x50, L"1/8", L"1/8", L"1/8"},
    {0x53, L"1/10", L"1/10.33)", L"1/10.33)"},
    {0x54, L"1/10", L"1/10", L"1/10"},
    {0x55, L"1/13", L"1/13", L"1/13"},
    {0x58, L"1/15", L"1/15", L"1/15"},
    {0x5B, L"1/20", L"1/20.33)", L"1/20.33)"},
    {0x5C, L"1/20", L"1/20", L"1/20"},
    {0x5D, L"1/25", L"1/25", L"1/25"},
    {0x60, L"1/30", L"1/30", L"1/30"},
    {0x63, L"1/40", L"1/40", L"1/40"},
    {0x64, L"1/45", L"1/45", L"1/45"},
    {0x65, L"1/50", L"1/50", L"1/50"},
    {0x68, L"1/60", L"1/60", L"1/60"},
    {0x6B, L"1/80", L"1/80", L"1/80"},
    {0x6C, L"1/90", L"1/90", L"1/90"},
    {0x6D, L"1/100", L"1/100", L"1/100"},
    {0x70, L"1/125", L"1/125", L"1/125"},
    {0x73, L"1/160", L"1/160", L"1/160"},
    {0x74, L"1/180", L"1/180", L"1/180"},
    {0x75, L"1/200", L"1/200", L"1/200"},
    {0x78, L"1/250", L"1/250", L"1/250"},
    {0x7B, L"1/320", L"1/320", L"1/320"},
    {0x7C, L"1/350", L"1/350", L"1/350"},
    {0x7D, L"1/400", L"1/400", L"1/400"},
    {0x80, L"1/500", L"1/500", L"1/500"},
    {0x83, L"1/640", L"1/640", L"1/640"},
    {0x84, L"1/750", L"1/750", L"1/750"},
    {0x85, L"1/800", L"1/800", L"1/800"},
    {0x88, L"1/1000", L"1/1000", L"1/1000"},
    {0x8B, L"1/1250", L"1/1250", L"1/1250"},
    {0x8C, L"1/1500", L"1/1500", L"1/1500"},
    {0x8D, L"1/1600", L"1/1600", L"1/1600"},
    {0x90, L"1/2000", L"1/2000", L"1/2000"},
    {0x93, L"1/2500", L"1/2500", L"1/2500"},
    {0x94, L"1/3000", L"1/3000", L"1/3000"},
    {0x95, L"1/3200", L"1/3200", L"1/3200"},
    {0x98, L"1/4000", L"1/4000", L"1/4000"},
    {0x9B, L"1/5000", L"1/5000", L"1/5000"},
    {0x9C, L"1/6000", L"1/6000", L"1/6000"},
    {0x9D, L"1/6400", L"1/6400", L"1/6400"},
    {0xA0, L"1/8000", L"1/8000", L"1/8000"},
    {0xA3, L"1/10000", kNone, kNone},
    {0xA4, L"1/12000", kNone, kNone},
    {0xA5, L"1/12800", kNone, kNone},
    {0xA8, L"1/16000", kNone, kNone},
    {0xFFFF, L"(NA)", kNone, kNone},
};

constexpr ValueRow kWhiteBalance[] = {
    {0x00, L"Auto", L"Auto", L"Auto"},
    {0x01, L"Daylight", L"Daylight", L"Daylight"},
    {0x02, L"Cloudy", L"Cloudy", L"Cloudy"},
    {0x03, L"Tungsten", L"Tungsten", L"Tungsten"},
    {0x04, L"Fluorescent", L"Fluorescent", L"Fluorescent"},
    {0x05, L"Flash", L"Flash", L"Flash"},
    {0x06, L"Custom", L"Preset", L"Manual"},
    {0x07, L"BW", L"Fluorescent H", kNone},
    {0x08, L"Shade", kNone, L"Shade"},
    {0x09, L"Kelvin", L"Color Temperature", L"Color Temperature"},
    {0x0A, L"PC Set1", L"Custom White Balance PC-1", L"Custom White Balance PC-1"},
    {0x0B, L"PC Set2", L"Custom White Balance PC-2", L"Custom White Balance PC-2"},
    {0x0C, L"PC Set3", L"Custom White Balance PC-3", L"Custom White Balance PC-3"},
    {0x0D, kNone, L"Missing number", kNone},
    {0x0E, L"Fluorescent H", L"Fluorescent H", kNone},
    {0x0F, L"Custom 1", kNone, L"Manual 2"},
    {0x10, L"Custom 2", kNone, L"Manual 3"},
    {0x12, kNone, kNone, L"Manual 4"},
    {0x13, kNone, kNone, L"Manual 5"},
    {0x14, kNone, kNone, L"Custom white balance: PC-4"},
    {0x15, kNone, kNone, L"Custom white balance: PC-5"},
    {0xFF, kNone, L"Error", kNone},
    {0x7FFF, L"(Invalid)", kNone, kNone},
};

constexpr ValueRow kAutoFocusDistance[] = {
    {0x00, L"Manual", L"Manual", kNone},
    {0x01, L"Auto", L"Auto", kNone},
    {0x02, L"Unknown", L"Unknown", kNone},
    {0x03, L"Close Up", L"Zone Focus (Close-up)", kNone},
    {0x04, L"Very Close", L"Zone Focus (Very Close )", kNone},
    {0x05, L"Close", L"Zone Focus (Close)", kNone},
    {0x06, L"Middle", L"Zone Focus (Medium)", kNone},
    {0x07, L"Far", L"Zone Focus (Far)", kNone},
    {0x08, L"Pan Focus", L"Zone Focus (Reserved 1)", kNone},
    {0x09, L"Super Macro", L"Zone Focus (Reserved 2)", kNone},
    {0x0A, L"Infinity", L"Zone Focus (Reserved 3)", kNone},
    {0x0B, kNone, L"Zone Focus (Reserved 4)", kNone},
    {0xFF, kNone, L"Invalid", kNone},
};

// Auto-focus light and beep.
constexpr ValueRow kOffOn[] = {
    {0x00, L"Off", L"Off", kNone},
    {0x01, L"On", L"On", kNone},
};

// Exposure and flash compensation. CDSDK and PRSDK count 1/8 steps from +3 (0x00) down to -3
// (0x30); EDSDK counts from 0 upwards with negative steps as an 8-bit two's-complement pattern,
// kept unsigned.
constexpr ValueRow kCompensation[] = {
    {0x00, L"+ 3", L"+ 3", L"0"},
    {0x03, L"+ 2 2/3", L"+ 2 (2/3)", L"+ (1/3)"},
    {0x04, L"+ 2 1/2", L"+ 2 (1/2)", L"+ (1/2)"},
    {0x05, L"+ 2 1/3", L"+ 2 (1/3)", L"+ (2/3)"},
    {0x08, L"+ 2", L"+ 2", L"+ 1"},
    {0x0B, L"+ 1 2/3", L"+ 1 (2/3)", L"+ 1 (1/3)"},
    {0x0C, L"+ 1 1/2", L"+ 1 (1/2)", L"+ 1 (1/2)"},
    {0x0D, L"+ 1 1/3", L"+ 1 (1/3)", L"+ 1 (2/3)"},
    {0x10, L"+ 1", L"+ 1", L"+ 2"},
    {0x13, L"+   2/3", L"+   2/3", L"+ 2 (1/3)"},
    {0x14, L"+   1/2", L"+   1/2", L"+ 2 (1/2)"},
    {0x15, L"+   1/3", L"+   1/3", L"+ 2 (2/3)"},
    {0x18, L"+ 0", L"+ 0", L"+ 3"},
    {0x1B, L"-   1/3", L"-   1/3", kNone},
    {0x1C, L"-   1/2", L"-   1/2", kNone},
    {0x1D, L"-   2/3", L"-   2/3", kNone},
    {0x20, L"- 1", L"- 1", kNone},
    {0x23, L"- 1 1/3", L"- 1 (1/3)", kNone},
    {0x24, L"- 1 1/2", L"- 1 (1/2)", kNone},
    {0x25, L"- 1 2/3", L"- 1 (2/3)", kNone},
    {0x28, L"- 2", L"- 2", kNone},
    {0x2B, L"- 2 1/3", L"- 2 (1/3)", kNone},
    {0x2C, L"- 2 1/2", L"- 2 (1/2)", kNone},
    {0x2D, L"- 2 2/3", L"- 2 (2/3)", kNone},
    {0x30, L"- 3", L"- 3", kNone},
    {0xE8, kNone, kNone, L"- 3"},
    {0xEB, kNone, kNone, L"- 2 (2/3)"},
    {0xEC, kNone, kNone, L"- 2 (1/2)"},
    {0xED, kNone, kNone, L"- 2 (1/3)"},
    {0xF0, kNone, kNone, L"- 2"},
    {0xF3, kNone, kNone, L"- 1 (2/3)"},
    {0xF4, kNone, kNone, L"- 1 (1/2)"},
    {0xF5, kNone, kNone, L"- 1 (1/3)"},
    {0xF8, kNone, kNone, L"- 1"},
    {0xFB, kNone, kNone, L"- 2/3"},
    {0xFC, kNone, kNone, L"- 1/2"},
    {0xFD, kNone, kNone, L"- 1/3"},
};

constexpr ValueRow kFlashMode[] = {
    {0x00, L"Off", L"Off", kNone},
    {0x01, L"Auto", L"Auto", kNone},
    {0x02, L"On", L"On", kNone},
    {0x03, L"Red Eye", L"Red Eye Suppression", kNone},
    {0x04, L"Slow Sync", L"Low-speed Synchronization", kNone},
    {0x05, L"Auto (Red Eye)", L"Auto + Red Eye Suppression", kNone},
    {0x06, L"On (Red Eye)", L"On + Red Eye Suppression", kNone},
    {0xFF, L"(NA)", kNone, kNone},
};

constexpr ValueRow kIsoSpeed[] = {
    {0x00, L"AUTO", L"Auto", L"Auto"},
    {0x28, L"6", L"6", L"6"},
    {0x2B, L"8", kNone, kNone},
    {0x2D, L"10", kNone, kNone},
    {0x30, L"12", L"12", L"12"},
    {0x33, L"16", kNone, kNone},
    {0x35, L"20", kNone, kNone},
    {0x38, L"25", L"25", L"25"},
    {0x3B, L"32", kNone, kNone},
    {0x3D, L"40", kNone, kNone},
    {0x40, L"50", L"50", L"50"},
    {0x43, L"64", L"64", kNone},
    {0x45, L"80", kNone, kNone},
    {0x48, L"100", L"100", L"100"},
    {0x4B, L"125", kNone, L"125"},
    {0x4D, L"160", kNone, L"160"},
    {0x50, L"200", L"200", L"200"},
    {0x53, L"250", kNone, L"250"},
    {0x55, L"320", kNone, L"320"},
    {0x58, L"400", L"400", L"400"},
    {0x5B, L"500", kNone, L"500"},
    {0x5D, L"640", kNone, L"640"},
    {0x60, L"800", L"800", L"800"},
    {0x63, L"1000", kNone, L"1000"},
    {0x65, L"1250", kNone, L"1250"},
    {0x68, L"1600", L"1600", L"1600"},
    {0x6B, L"2000", kNone, kNone},
    {0x6D, L"2500", kNone, kNone},
    {0x70, L"3200", L"3200", L"3200"},
    {0x73, L"4000", kNone, kNone},
    {0x75, L"5000", kNone, kNone},
    {0x78, L"6400", L"6400", L"6400"},
    {0x80, kNone, kNone, L"12800"},
    {0x88, kNone, kNone, L"25600"},
    {0xFFFF, L"(Invalid)", kNone, kNone},
};

constexpr ValueRow kPhotoEffect[] = {
    {0x00, L"Off", L"Off", L"Off"},
    {0x01, L"Vivid", L"Vivid", kNone},
    {0x02, L"Neutral", L"Neutral", kNone},
    {0x03, L"Low Sharpening", L"Soft", kNone},
    {0x04, L"Sepia", L"Sepia", kNone},
    {0x05, L"BW", L"Monochrome", L"Black and white"},
    {0x06, L"Custom", kNone, kNone},
    {0xFFFF, L"(Unknown)", kNone, kNone},
};

constexpr ValueRow kFocusPoint[] = {
    {0x0000, L"(Unknown)", L"Unknown", kNone},
    {0x1000, L"Manual", L"Manual", kNone},
    {0x1001, kNone, L"Focusing Point on Center Only, Auto", kNone},
    {0x3000, kNone, L"Multiple Focusing Points (None Selected), Manual", kNone},
    {0x3001, L"Auto - Auto Point", L"Multiple Focusing Points, Auto", kNone},
    {0x3002, L"Auto - Right Point", L"Multiple Focusing Points (Right)", kNone},
    {0x3003, L"Auto - Center Point", L"Multiple Focusing Points (Center)", kNone},
    {0x3004, L"Auto - Left Point", L"Multiple Focusing Points (Left)", kNone},
};

// Colour gain, contrast and sharpness: CDSDK has its own codes (0xFFFF is "Low"); PRSDK and
// EDSDK count from -2 to 2.
constexpr ValueRow kGain[] = {
    {Signed(-2), kNone, L"Low 2", L"Low 2"},
    {Signed(-1), kNone, L"Low", L"Low"},
    {0x00, L"Normal", L"Standard", L"Standard"},
    {0x01, L"High", L"High", L"High"},
    {0x02, kNone, L"High 2", L"High 2"},
    {0x7F, L"Invalid", kNone, kNone},
    {0xFFFF, L"Low", kNone, kNone},
};

// EDSDK image sizes are image-quality codes with interface strings (EdsImageSizeText).
constexpr ValueRow kImageSize[] = {
    {0x00, L"Large", L"Large", kNone},
    {0x01, L"Medium", L"Medium 1", kNone},
    {0x02, L"Small", L"Small", kNone},
    {0x03, kNone, L"Medium 2", kNone},
    {0x05, L"Medium1", kNone, kNone},
    {0x06, L"Medium2", kNone, kNone},
    {0x07, L"Medium3", L"Medium 3", kNone},
    {0xFFFF, L"(Unknown)", kNone, kNone},
};

constexpr ValueRow kCompressionQuality[] = {
    {0x00, kNone, L"Not defined", kNone},
    {0x01, L"Economy", L"Economy", kNone},
    {0x02, L"Normal", L"Normal", kNone},
    {0x03, L"Fine", L"Fine", kNone},
    {0x04, L"Lossless", L"Lossless", kNone},
    {0x05, L"Superfine", L"SuperFine", kNone},
    {0xFFFF, L"(Unknown)", kNone, kNone},
};

constexpr ValueRow kMeteringMode[] = {
    {0x00, L"Center-weighted averaging", L"Center-weighted Metering", kNone},
    {0x01, L"Spot", L"Spot Metering", L"Spot Metering"},
    {0x02, L"Averaging", L"Average Metering ", kNone},
    {0x03, L"Evaluative", L"Evaluative Metering", L"Evaluative Metering"},
    {0x04, L"Partial", L"Partial Metering", L"Partial Metering"},
    {0x05, L"Center-weighted averaging", L"Center-weighted Average Metering",
     L"Center-weighted Average Metering"},
    {0x06, kNone, L"Spot Metering Interlocked with AF Frame ", kNone},
    {0x07, kNone, L"Multi-Spot Metering", kNone},
    {0xFF, L"Invalid", L"Invalid", L"Invalid"},
};


constexpr const wchar_t* kNA = L"(NA)";
constexpr const wchar_t* kError = L"(Error)";
constexpr const wchar_t* kEmpty = L"";

template <size_t N>
constexpr decltype(PropertyRow::values) Values(const ValueRow (&rows)[N],
                                               const wchar_t* cdFallback,
                                               const wchar_t* prFallback) {
    return {rows, N, cdFallback, prFallback};
}

using P = CameraProperty;
using A = CdAccess;
using R = EdsRoute;

// In CameraProperty order, the order the stored camera settings are applied.
constexpr PropertyRow kRows[] = {
    {P::ShootingMode, L"ShootingMode", WM_CAMERA_POPULATE_SHOOTING_MODE, 0,
     {prPTP_DEV_PROP_EXPOSURE_MODE, 1, 1}, {kEdsPropID_AEMode, R::Own},
     {A::ValueCalls, 0, 0xFFFF}, Values(kShootingMode, kError, kEmpty),
     kEdsIgnoresCase | kEdsGetsWithoutCamera | kEdsSetsWithoutCamera | kEdsListsWithoutCamera |
         kPrTestsFormFlag | kListSkipsUnknownValues,
     {IDC_SHOOTING_MODE, IDC_SHOOTING_MODE_LABEL, 105}},
    // The shutter column's only text with letters is "BULB": ignoring case, it is the caseless
    // "BULB".
    {P::TvValue, L"TvValue", WM_CAMERA_POPULATE_TV_VALUE, 2, {prPTP_DEV_PROP_TV, 2, 2},
     {kEdsPropID_Tv, R::Own}, {A::ValueCalls, 0, 0xFFFF}, Values(kShutterSpeed, kError, kEmpty),
     kEdsIgnoresCase | kPrTestsFormFlag | kListSkipsUnknownValues,
     {IDC_TV_VALUE, IDC_TV_VALUE_LABEL, 106}},
    {P::AvValue, L"AvValue", WM_CAMERA_POPULATE_AV_VALUE, 1, {prPTP_DEV_PROP_AV, 2, 2},
     {kEdsPropID_Av, R::Own}, {A::ValueCalls, 0, 0xFFFF}, Values(kAperture, kError, L"Error"),
     kEdsGetsWithoutCamera | kPrTestsFormFlag | kListSkipsUnknownValues,
     {IDC_AV_VALUE, IDC_AV_VALUE_LABEL, 107}},
    {P::WhiteBalance, L"WhiteBalance", WM_CAMERA_POPULATE_WHITE_BALANCE, 3,
     {prPTP_DEV_PROP_WB_SETTING, 1, 1}, {kEdsPropID_WhiteBalance, R::Own},
     {A::ValueCalls, 0, 0x7FFF}, Values(kWhiteBalance, kNA, kEmpty), 0,
     {IDC_WHITE_BALANCE, IDC_WHITE_BALANCE_LABEL, 117}},
    {P::AutoFocusDistance, L"AutoFocusDistance", WM_CAMERA_POPULATE_AUTO_FOCUS_DISTANCE, 4,
     {prPTP_DEV_PROP_AF_DISTANCE, 1, 1}, {kNoEdsProperty, R::CdsdkBranch},
     {A::ValueCalls, 0, 0xFF}, Values(kAutoFocusDistance, kNA, kEmpty), kPrTestsFormFlag,
     {IDC_AUTO_FOCUS_DISTANCE, IDC_AUTO_FOCUS_DISTANCE_LABEL, 108}},
    {P::AutoFocusLight, L"AutoFocusLight", WM_CAMERA_POPULATE_AUTO_FOCUS_LIGHT, 5,
     {prPTP_DEV_PROP_AF_LIGHT, 2, 2}, {kNoEdsProperty, R::CdsdkBranch},
     {A::ReleaseSetting, cdREL_SET_AF_LIGHT, 0}, Values(kOffOn, kError, kError), kPrTestsFormFlag,
     {IDC_AUTO_FOCUS_LIGHT, IDC_AUTO_FOCUS_LIGHT_LABEL, 134}},
    {P::ExposureCompensation, L"ExposureCompensation",
     WM_CAMERA_POPULATE_EXPOSURE_COMPENSATION, 6, {prPTP_DEV_PROP_EXPOSURE_COMP, 1, 1},
     {kEdsPropID_ExposureCompensation, R::Own}, {A::ValueCalls, 0, 0xFF},
     Values(kCompensation, kNA, kEmpty), 0,
     {IDC_EXPOSURE_COMPENSATION, IDC_EXPOSURE_COMPENSATION_LABEL, 114}},
    {P::FlashCompensation, L"FlashCompensation", WM_CAMERA_POPULATE_FLASH_COMPENSATION, 7,
     {prPTP_DEV_PROP_FLASH_COMP, 1, 1}, {kEdsPropID_FlashCompensation, R::Own},
     {A::FlashCompensation, 0, 0}, Values(kCompensation, kNA, kEmpty), kEdsListsWithoutCamera,
     {IDC_FLASH_COMPENSATION, IDC_FLASH_COMPENSATION_LABEL, 113}},
    {P::FlashMode, L"FlashMode", WM_CAMERA_POPULATE_FLASH_MODE, 8,
     {prPTP_DEV_PROP_STROBE_SETTING, 1, 1}, {kNoEdsProperty, R::Silent}, {A::FlashMode, 0, 0xFF},
     Values(kFlashMode, kError, kEmpty), 0, {IDC_FLASH_MODE, IDC_FLASH_MODE_LABEL, 112}},
    {P::ISOSpeed, L"ISOSpeed", WM_CAMERA_POPULATE_ISO_SPEED, 9, {prPTP_DEV_PROP_ISO, 2, 2},
     {kEdsPropID_ISOSpeed, R::Own}, {A::ReleaseSetting, cdREL_SET_ISO_SPEED, 0},
     Values(kIsoSpeed, kError, kEmpty),
     kPrTestsFormFlag | kPrTestsDataType | kListSkipsUnknownValues | kCdWalksOnlyTwoByteValues,
     {IDC_ISO_SPEED, IDC_ISO_SPEED_LABEL, 121}},
    {P::PhotoEffect, L"PhotoEffect", WM_CAMERA_POPULATE_PHOTO_EFFECT, 10,
     {prPTP_DEV_PROP_PHOTO_EFFECT, 2, 2}, {kEdsPropID_PhotoEffect, R::Own},
     {A::ReleaseSetting, cdREL_SET_PHOTO_EFFECT, 0}, Values(kPhotoEffect, kError, kEmpty),
     kEdsIgnoresCase | kPrTestsFormFlag | kPrTestsDataType | kPrTestsGetSet |
         kCdWalksOnlyTwoByteValues,
     {IDC_PHOTO_EFFECT, IDC_PHOTO_EFFECT_LABEL, 122}},
    {P::FocusPoint, L"FocusPoint", WM_CAMERA_POPULATE_FOCUS_POINT, 11,
     {prPTP_DEV_PROP_FOCUS_POINT_SETTING, 2, 2}, {kNoEdsProperty, R::Silent},
     {A::ReleaseSetting, cdREL_SET_FOCUS_POINT, 0}, Values(kFocusPoint, kError, kEmpty),
     kPrTestsFormFlag | kPrTestsDataType | kPrTestsGetSet | kCdWalksOnlyTwoByteValues,
     {IDC_FOCUS_POINT, IDC_FOCUS_POINT_LABEL, 109}},
    {P::ColorGain, L"ColorGain", WM_CAMERA_POPULATE_COLOR_GAIN, 12,
     {prPTP_DEV_PROP_COLOR_GAIN, 1, 1}, {kNoEdsProperty, R::Silent},
     {A::ReleaseSetting, cdREL_SET_COLOR_GAIN, 0}, Values(kGain, kError, kEmpty), kSignedValues,
     {IDC_COLOR_GAIN, IDC_COLOR_GAIN_LABEL, 118}},
    // Read as two bytes, written and described as one.
    {P::Contrast, L"Contrast", WM_CAMERA_POPULATE_CONTRAST, 13,
     {prPTP_DEV_PROP_CONTRAST, 2, 1}, {kEdsPropID_Contrast, R::Own},
     {A::ReleaseSetting, cdREL_SET_CONTRAST, 0}, Values(kGain, kError, kEmpty), kSignedValues,
     {IDC_CONTRAST, IDC_CONTRAST_LABEL, 116}},
    // The dialog has no list for the beep.
    {P::Beep, L"Beep", WM_CAMERA_POPULATE_BEEP, 14, {prPTP_DEV_PROP_BEEP, 1, 1},
     {kNoEdsProperty, R::Silent}, {A::ReleaseSetting, cdREL_SET_BEEP, 0},
     Values(kOffOn, kError, kEmpty), 0, {0, 0, 0}},
    {P::ImageSize, L"ImageSize", WM_CAMERA_POPULATE_IMAGE_SIZE, 15,
     {prPTP_DEV_PROP_IMAGE_SIZE, 1, 1}, {kEdsPropID_ImageQuality, R::Own},
     {A::ImageSize, 0, 0xFFFF}, Values(kImageSize, kError, kEmpty),
     kPrTestsFormFlag | kListSkipsUnknownValues, {IDC_IMAGE_SIZE, IDC_IMAGE_SIZE_LABEL, 119}},
    {P::CompressionQuality, L"CompressionQuality", WM_CAMERA_POPULATE_COMPRESSION_QUALITY, 16,
     {prPTP_DEV_PROP_COMP_QUALITY, 1, 1}, {kNoEdsProperty, R::Silent},
     {A::CompressionQuality, 0, 0xFFFF}, Values(kCompressionQuality, kError, kEmpty),
     kPrTestsFormFlag | kListSkipsUnknownValues,
     {IDC_COMPRESSION_QUALITY, IDC_COMPRESSION_QUALITY_LABEL, 135}},
    {P::Sharpness, L"Sharpness", WM_CAMERA_POPULATE_SHARPNESS, 17,
     {prPTP_DEV_PROP_SHARPNESS, 1, 1}, {kEdsPropID_Sharpness, R::Own},
     {A::ReleaseSetting, cdREL_SET_SHARPNESS, 0}, Values(kGain, kError, kEmpty), kSignedValues,
     {IDC_SHARPNESS, IDC_SHARPNESS_LABEL, 110}},
    {P::MeteringMode, L"MeteringMode", WM_CAMERA_POPULATE_METERING_MODE, 18,
     {prPTP_DEV_PROP_ML_WEI_MODE, 1, 1}, {kEdsPropID_MeteringMode, R::Own},
     {A::ReleaseSetting, cdREL_SET_METERING_MODE, 0}, Values(kMeteringMode, kError, kEmpty), 0,
     {IDC_METERING_MODE, IDC_METERING_MODE_LABEL, 120}},
};

constexpr bool RowsInPropertyOrder() {
    if (sizeof kRows / sizeof kRows[0] != kCameraPropertyCount) return false;
    for (int i = 0; i < kCameraPropertyCount; ++i)
        if (static_cast<int>(kRows[i].property) != i) return false;
    return true;
}
static_assert(RowsInPropertyOrder(), "one row per CameraProperty, in its order");

// Each list position once, and each fill message once.
constexpr bool ListPositionsArePermutation() {
    for (int i = 0; i < kCameraPropertyCount; ++i) {
        if (kRows[i].listPosition < 0 || kRows[i].listPosition >= kCameraPropertyCount)
            return false;
        for (int j = 0; j < i; ++j)
            if (kRows[i].listPosition == kRows[j].listPosition ||
                kRows[i].fillMessage == kRows[j].fillMessage)
                return false;
    }
    return true;
}
static_assert(ListPositionsArePermutation(), "list positions and fill messages are distinct");

constexpr std::array<CameraProperty, kCameraPropertyCount> ListOrder() {
    std::array<CameraProperty, kCameraPropertyCount> order{};
    for (const PropertyRow& row : kRows)
        order[static_cast<size_t>(row.listPosition)] = row.property;
    return order;
}

}  // namespace

const PropertyRow& PropertyRowOf(CameraProperty property) {
    return kRows[static_cast<int>(property)];
}

constexpr std::array<CameraProperty, kCameraPropertyCount> kPropertiesInListOrder = ListOrder();
