#include "properties/PropertyValues.h"

#include <cwchar>

namespace {

using P = CameraProperty;

constexpr const wchar_t* kEmpty = L"";

// Signed values of the PRSDK and EDSDK columns are keyed by their 32-bit pattern.
constexpr uint32_t Signed(int32_t v) { return static_cast<uint32_t>(v); }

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

}  // namespace

const wchar_t* FindPropertyValueText(CameraProperty property, CameraSdk sdk, uint32_t code) {
    const PropertyRow& row = PropertyRowOf(property);
    uint32_t key = code;
    if (sdk == CameraSdk::CDSDK) key = code & 0xFFFF;
    else if (sdk == CameraSdk::PRSDK && row.Has(kSignedValues)) key = SignedKey(code);
    for (size_t i = 0; i < row.values.count; ++i)
        if (row.values.rows[i].code == key)
            if (const wchar_t* text = Column(row.values.rows[i], sdk)) return text;
    return nullptr;
}

const wchar_t* PropertyValueText(CameraProperty property, CameraSdk sdk, uint32_t code) {
    const PropertyRow& row = PropertyRowOf(property);
    // A CDSDK white balance without a value reads as the fall-back whatever its low bits say.
    if (sdk == CameraSdk::CDSDK && property == CameraProperty::WhiteBalance &&
        (code & kCdNoValueBit))
        return row.values.cdFallback;
    if (const wchar_t* text = FindPropertyValueText(property, sdk, code)) return text;
    switch (sdk) {
        case CameraSdk::CDSDK: return row.values.cdFallback;
        case CameraSdk::PRSDK: return row.values.prFallback;
        default: return kEmpty;
    }
}

uint32_t PropertyValueCode(CameraProperty property, CameraSdk sdk, const wchar_t* text) {
    if (!text) text = kEmpty;
    const PropertyRow& row = PropertyRowOf(property);
    const bool ignoreCase = sdk == CameraSdk::EDSDK && row.Has(kEdsIgnoresCase);
    for (size_t i = 0; i < row.values.count; ++i) {
        const wchar_t* rowText = Column(row.values.rows[i], sdk);
        if (!rowText) continue;
        if (ignoreCase ? EqualIgnoringCase(rowText, text) : std::wcscmp(rowText, text) == 0) {
            uint32_t code = row.values.rows[i].code;
            // A signed PRSDK value is written in the property's own width.
            if (sdk == CameraSdk::PRSDK && row.Has(kSignedValues))
                code &= row.pr.writeBytes == 1 ? 0xFFu : 0xFFFFu;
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
    const auto& values = PropertyRowOf(CameraProperty::FlashCompensation).values;
    int seen = 0;
    for (size_t i = 0; i < values.count; ++i) {
        if (!values.rows[i].cdsdk) continue;
        if (seen++ == index) return static_cast<uint16_t>(values.rows[i].code);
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
