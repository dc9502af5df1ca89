#include "properties/PropertyValues.h"

#include <cwchar>

#include "camera/sdk/CDSDK.h"
#include "camera/sdk/EDSDK.h"
#include "camera/sdk/PRSDK.h"

namespace {

// One value of a property: its code and its text in each SDK's column (null: no row there).
struct ValueRow {
    uint32_t code;
    const wchar_t* cdsdk;
    const wchar_t* prsdk;
    const wchar_t* edsdk;
};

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
    {0x3000, kNone, L"Multiple Focusing Points (No Specification), Manual", kNone},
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

struct ValueTable {
    CameraProperty property;
    const ValueRow* rows;
    size_t count;
    const wchar_t* cdFallback;
    const wchar_t* prFallback;
    // EDSDK texts compared without regard to case. (The shutter column's only text with letters
    // is "BULB", so for shutter speeds this is exactly the caseless "BULB".)
    bool edsdkIgnoresCase;
    // Signed PRSDK and EDSDK values.
    bool isSigned;
};

template <size_t N>
constexpr ValueTable Table(CameraProperty p, const ValueRow (&rows)[N], const wchar_t* cdFallback,
                           const wchar_t* prFallback, bool edsdkIgnoresCase = false,
                           bool isSigned = false) {
    return {p, rows, N, cdFallback, prFallback, edsdkIgnoresCase, isSigned};
}

using P = CameraProperty;

// In CameraProperty order; every EDSDK fall-back is the empty text.
constexpr ValueTable kTables[kCameraPropertyCount] = {
    Table(P::ShootingMode, kShootingMode, kError, kEmpty, true),
    Table(P::TvValue, kShutterSpeed, kError, kEmpty, true),
    Table(P::AvValue, kAperture, kError, L"Error"),
    Table(P::WhiteBalance, kWhiteBalance, kNA, kEmpty),
    Table(P::AutoFocusDistance, kAutoFocusDistance, kNA, kEmpty),
    Table(P::AutoFocusLight, kOffOn, kError, kError),
    Table(P::ExposureCompensation, kCompensation, kNA, kEmpty),
    Table(P::FlashCompensation, kCompensation, kNA, kEmpty),
    Table(P::FlashMode, kFlashMode, kError, kEmpty),
    Table(P::ISOSpeed, kIsoSpeed, kError, kEmpty),
    Table(P::PhotoEffect, kPhotoEffect, kError, kEmpty, true),
    Table(P::FocusPoint, kFocusPoint, kError, kEmpty),
    Table(P::ColorGain, kGain, kError, kEmpty, false, true),
    Table(P::Contrast, kGain, kError, kEmpty, false, true),
    Table(P::Beep, kOffOn, kError, kEmpty),
    Table(P::ImageSize, kImageSize, kError, kEmpty),
    Table(P::CompressionQuality, kCompressionQuality, kError, kEmpty),
    Table(P::Sharpness, kGain, kError, kEmpty, false, true),
    Table(P::MeteringMode, kMeteringMode, kError, kEmpty),
};

// Texts a PRSDK or EDSDK conversion accepts besides its own column.
enum SdkMask : unsigned { kPr = 1, kEd = 2, kBoth = kPr | kEd };

struct ExtraText {
    CameraProperty property;
    unsigned sdks;
    const wchar_t* text;
    uint32_t code;
};

constexpr ExtraText kExtraTexts[] = {
    {P::AvValue, kBoth, L"4.5)", 0x2B},
    {P::AvValue, kBoth, L"4.53)", 0x2B},
    {P::AvValue, kBoth, L"5.0", 0x2D},
    {P::AvValue, kBoth, L"5.63)", 0x2D},
    {P::AvValue, kBoth, L"80", 0x6D},
    {P::AvValue, kBoth, L"81", 0x6D},
    {P::AvValue, kBoth, L"Error", 0xFF},
    {P::WhiteBalance, kPr, L"Error", 0xFF},
    {P::AutoFocusDistance, kPr, L"Invalid", 0xFF},
    {P::ISOSpeed, kPr, L"250", 0x53},
    {P::ISOSpeed, kPr, L"320", 0x55},
    {P::ISOSpeed, kPr, L"1000", 0x63},
    {P::ISOSpeed, kPr, L"1250", 0x65},
    {P::FocusPoint, kPr, L"Invalid", 0x0000},
    {P::FocusPoint, kPr, L"Focusing Point on Center Only, Manual", 0x1000},
    {P::FocusPoint, kPr, L"Manual", 0x1000},
    {P::CompressionQuality, kPr, L"(Not defined)", 0x00},
    {P::MeteringMode, kBoth, L"Average Metering", 0x02},
    {P::MeteringMode, kBoth, L"Invalid", 0xFF},
    // EDSDK also takes the PRSDK texts of the values its own column lacks.
    {P::MeteringMode, kEd, L"Center-weighted Metering", 0x00},
    {P::MeteringMode, kEd, L"Average Metering ", 0x02},
    {P::MeteringMode, kEd, L"Spot Metering Interlocked with AF Frame ", 0x06},
    {P::MeteringMode, kEd, L"Multi-Spot Metering", 0x07},
};

const ValueTable& TableOf(CameraProperty p) { return kTables[static_cast<int>(p)]; }

const wchar_t* Column(const ValueRow& row, CameraSdk sdk) {
    switch (sdk) {
        case CameraSdk::CDSDK: return row.cdsdk;
        case CameraSdk::PRSDK: return row.prsdk;
        case CameraSdk::EDSDK: return row.edsdk;
        default: return nullptr;
    }
}

// A signed PRSDK value arrives as the pattern of the width it was read with.
uint32_t SignedKey(uint32_t code) {
    if (code <= 0xFF) return Signed(static_cast<int8_t>(code));
    if (code <= 0xFFFF) return Signed(static_cast<int16_t>(code));
    return code;
}

bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b) {
    auto lower = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

constexpr uint16_t kCdNoValueBit = 0x8000;

// How each property is reached; beside the value tables so the property model reads in one place.
constexpr PropertyAccess kAccess[kCameraPropertyCount] = {
    {P::ShootingMode, L"ShootingMode", prPTP_DEV_PROP_EXPOSURE_MODE, 1, 1, kEdsPropID_AEMode,
     CdAccess::ValueCalls, 0, WM_CAMERA_POPULATE_SHOOTING_MODE},
    {P::TvValue, L"TvValue", prPTP_DEV_PROP_TV, 2, 2, kEdsPropID_Tv, CdAccess::ValueCalls, 0,
     WM_CAMERA_POPULATE_TV_VALUE},
    {P::AvValue, L"AvValue", prPTP_DEV_PROP_AV, 2, 2, kEdsPropID_Av, CdAccess::ValueCalls, 0,
     WM_CAMERA_POPULATE_AV_VALUE},
    {P::WhiteBalance, L"WhiteBalance", prPTP_DEV_PROP_WB_SETTING, 1, 1, kEdsPropID_WhiteBalance,
     CdAccess::ValueCalls, 0, WM_CAMERA_POPULATE_WHITE_BALANCE},
    {P::AutoFocusDistance, L"AutoFocusDistance", prPTP_DEV_PROP_AF_DISTANCE, 1, 1,
     kNoEdsProperty, CdAccess::ValueCalls, 0, WM_CAMERA_POPULATE_AUTO_FOCUS_DISTANCE},
    {P::AutoFocusLight, L"AutoFocusLight", prPTP_DEV_PROP_AF_LIGHT, 2, 2, kNoEdsProperty,
     CdAccess::ReleaseSetting, cdREL_SET_AF_LIGHT, WM_CAMERA_POPULATE_AUTO_FOCUS_LIGHT},
    {P::ExposureCompensation, L"ExposureCompensation", prPTP_DEV_PROP_EXPOSURE_COMP, 1, 1,
     kEdsPropID_ExposureCompensation, CdAccess::ValueCalls, 0,
     WM_CAMERA_POPULATE_EXPOSURE_COMPENSATION},
    {P::FlashCompensation, L"FlashCompensation", prPTP_DEV_PROP_FLASH_COMP, 1, 1,
     kEdsPropID_FlashCompensation, CdAccess::FlashCompensation, 0,
     WM_CAMERA_POPULATE_FLASH_COMPENSATION},
    {P::FlashMode, L"FlashMode", prPTP_DEV_PROP_STROBE_SETTING, 1, 1, kNoEdsProperty,
     CdAccess::FlashMode, 0, WM_CAMERA_POPULATE_FLASH_MODE},
    {P::ISOSpeed, L"ISOSpeed", prPTP_DEV_PROP_ISO, 2, 2, kEdsPropID_ISOSpeed,
     CdAccess::ReleaseSetting, cdREL_SET_ISO_SPEED, WM_CAMERA_POPULATE_ISO_SPEED},
    {P::PhotoEffect, L"PhotoEffect", prPTP_DEV_PROP_PHOTO_EFFECT, 2, 2, kEdsPropID_PhotoEffect,
     CdAccess::ReleaseSetting, cdREL_SET_PHOTO_EFFECT, WM_CAMERA_POPULATE_PHOTO_EFFECT},
    {P::FocusPoint, L"FocusPoint", prPTP_DEV_PROP_FOCUS_POINT_SETTING, 2, 2, kNoEdsProperty,
     CdAccess::ReleaseSetting, cdREL_SET_FOCUS_POINT, WM_CAMERA_POPULATE_FOCUS_POINT},
    {P::ColorGain, L"ColorGain", prPTP_DEV_PROP_COLOR_GAIN, 1, 1, kNoEdsProperty,
     CdAccess::ReleaseSetting, cdREL_SET_COLOR_GAIN, WM_CAMERA_POPULATE_COLOR_GAIN},
    // Read as two bytes, written and described as one.
    {P::Contrast, L"Contrast", prPTP_DEV_PROP_CONTRAST, 2, 1, kEdsPropID_Contrast,
     CdAccess::ReleaseSetting, cdREL_SET_CONTRAST, WM_CAMERA_POPULATE_CONTRAST},
    {P::Beep, L"Beep", prPTP_DEV_PROP_BEEP, 1, 1, kNoEdsProperty, CdAccess::ReleaseSetting,
     cdREL_SET_BEEP, WM_CAMERA_POPULATE_BEEP},
    {P::ImageSize, L"ImageSize", prPTP_DEV_PROP_IMAGE_SIZE, 1, 1, kEdsPropID_ImageQuality,
     CdAccess::ImageSize, 0, WM_CAMERA_POPULATE_IMAGE_SIZE},
    {P::CompressionQuality, L"CompressionQuality", prPTP_DEV_PROP_COMP_QUALITY, 1, 1,
     kNoEdsProperty, CdAccess::CompressionQuality, 0, WM_CAMERA_POPULATE_COMPRESSION_QUALITY},
    {P::Sharpness, L"Sharpness", prPTP_DEV_PROP_SHARPNESS, 1, 1, kEdsPropID_Sharpness,
     CdAccess::ReleaseSetting, cdREL_SET_SHARPNESS, WM_CAMERA_POPULATE_SHARPNESS},
    {P::MeteringMode, L"MeteringMode", prPTP_DEV_PROP_ML_WEI_MODE, 1, 1,
     kEdsPropID_MeteringMode, CdAccess::ReleaseSetting, cdREL_SET_METERING_MODE,
     WM_CAMERA_POPULATE_METERING_MODE},
};

constexpr bool AccessInPropertyOrder() {
    for (int i = 0; i < kCameraPropertyCount; ++i)
        if (static_cast<int>(kAccess[i].property) != i ||
            static_cast<int>(kTables[i].property) != i)
            return false;
    return true;
}
static_assert(AccessInPropertyOrder(), "property rows are indexed by CameraProperty");

}  // namespace

const PropertyAccess& AccessOf(CameraProperty property) {
    return kAccess[static_cast<int>(property)];
}

const wchar_t* FindPropertyValueText(CameraProperty property, CameraSdk sdk, uint32_t code) {
    const ValueTable& t = TableOf(property);
    uint32_t key = code;
    if (sdk == CameraSdk::CDSDK) key = code & 0xFFFF;
    else if (sdk == CameraSdk::PRSDK && t.isSigned) key = SignedKey(code);
    for (size_t i = 0; i < t.count; ++i)
        if (t.rows[i].code == key)
            if (const wchar_t* text = Column(t.rows[i], sdk)) return text;
    return nullptr;
}

const wchar_t* PropertyValueText(CameraProperty property, CameraSdk sdk, uint32_t code) {
    const ValueTable& t = TableOf(property);
    if (sdk == CameraSdk::CDSDK && property == CameraProperty::WhiteBalance &&
        (code & kCdNoValueBit))
        return kNA;
    if (const wchar_t* text = FindPropertyValueText(property, sdk, code)) return text;
    switch (sdk) {
        case CameraSdk::CDSDK: return t.cdFallback;
        case CameraSdk::PRSDK: return t.prFallback;
        default: return kEmpty;
    }
}

uint32_t PropertyValueCode(CameraProperty property, CameraSdk sdk, const wchar_t* text) {
    if (!text) text = kEmpty;
    const ValueTable& t = TableOf(property);
    const bool ignoreCase = sdk == CameraSdk::EDSDK && t.edsdkIgnoresCase;
    for (size_t i = 0; i < t.count; ++i) {
        const wchar_t* rowText = Column(t.rows[i], sdk);
        if (!rowText) continue;
        if (ignoreCase ? EqualIgnoringCase(rowText, text) : std::wcscmp(rowText, text) == 0) {
            uint32_t code = t.rows[i].code;
            // A signed PRSDK value is written in the property's own width.
            if (sdk == CameraSdk::PRSDK && t.isSigned)
                code &= AccessOf(property).prWriteBytes == 1 ? 0xFFu : 0xFFFFu;
            return code;
        }
    }
    if (sdk == CameraSdk::CDSDK)
        return property == CameraProperty::FlashCompensation ? kCdNoFlashCompensation : 0;
    const unsigned mask = sdk == CameraSdk::PRSDK ? unsigned(kPr) : unsigned(kEd);
    for (const ExtraText& e : kExtraTexts)
        if (e.property == property && (e.sdks & mask) && std::wcscmp(e.text, text) == 0)
            return e.code;
    return 0;
}

uint16_t CdCompensationCode(int index) {
    int seen = 0;
    for (const ValueRow& row : kCompensation) {
        if (!row.cdsdk) continue;
        if (seen++ == index) return static_cast<uint16_t>(row.code);
    }
    return kCdNoFlashCompensation;
}

bool EdsImageSizeText(const QualityMap* map, uint32_t code, const ResourceStringLookup& lookup,
                      std::wstring* text) {
    text->clear();
    if (!map) return false;
    auto it = map->find(static_cast<int32_t>(code));
    if (it == map->end()) return false;
    *text = lookup(it->second);
    return true;
}

bool EdsImageSizeCode(const QualityMap* map, const wchar_t* text,
                      const ResourceStringLookup& lookup, uint32_t* code) {
    if (!map || !text) return false;
    for (const auto& entry : *map) {
        if (lookup(entry.second) == text) {
            *code = static_cast<uint32_t>(entry.first);
            return true;
        }
    }
    return false;
}
