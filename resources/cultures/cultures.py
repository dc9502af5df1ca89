#!/usr/bin/env python3
"""Writes the string tables of the culture libraries (strings_en.rc, strings_ar.rc) from the
table below. Run it after changing a text; the generated files are committed."""
import pathlib

# id, English, Arabic
TEXTS = [
    (99, "0", "1"),
    (100, "RAW", "RAW"),
    (101, "M-RAW", "M-RAW"),
    (102, "Camera Settings", "إعدادات الكاميرا"),
    (103, "Image Quality", "جودة الصورة"),
    (104, "Focus", "التركيز"),
    (105, "Shooting Mode", "وضع التصوير"),
    (106, "Shutter Speed (sec)", "سرعة الغالق (ثانية)"),
    (107, "Aperture", "فتحة العدسة"),
    (108, "Auto Focus Distance", "مسافة التركيز التلقائي"),
    (109, "Focus Point", "نقطة التركيز"),
    (110, "Sharpness", "الحدة"),
    (111, "Lighting", "الإضاءة"),
    (112, "Flash Mode", "وضع الفلاش"),
    (113, "Flash Compensation", "تعويض الفلاش"),
    (114, "Exposure Compensation", "تعويض التعريض"),
    (115, "Miscellaneous", "متفرقات"),
    (116, "Contrast", "التباين"),
    (117, "White Balance", "توازن اللون الأبيض"),
    (118, "Color Gain", "كسب اللون"),
    (119, "Size", "الحجم"),
    (120, "Metering Mode", "وضع القياس"),
    (121, "ISO Speed", "سرعة ISO"),
    (122, "Photo Effect", "تأثير الصورة"),
    (123, "S-RAW", "S-RAW"),
    (124, "Always Allow Zoom", "السماح بالتكبير دائمًا"),
    (125, "Quality Assurance", "ضمان الجودة"),
    (126, "Shutter", "الغالق"),
    (127, "Find Faces on Video", "البحث عن الوجوه في الفيديو"),
    (128, "Additional Camera Settings", "إعدادات إضافية للكاميرا"),
    (129, "Camera Orientation", "اتجاه الكاميرا"),
    (130, "Show Background Warnings", "إظهار تحذيرات الخلفية"),
    (131, "Unrotated", "بدون تدوير"),
    (132, "Rotated 90° Clockwise", "مدورة 90° باتجاه عقارب الساعة"),
    (133, "Rotated 90° Counterclockwise", "مدورة 90° عكس عقارب الساعة"),
    (134, "Auto Focus Light", "ضوء التركيز التلقائي"),
    (135, "Compression Quality", "جودة الضغط"),
    (136, "Image Enhancement", "تحسين الصورة"),
    (137, "Rotated 180°", "مدورة 180°"),
    (138, "Gray Analysis Mode", "وضع تحليل الرمادي"),
    (139, "RAW + Small", "RAW + صغير"),
    (140, "Large Fine", "كبير ممتاز"),
    (141, "Large Normal", "كبير عادي"),
    (142, "Medium Fine", "متوسط ممتاز"),
    (143, "Medium Normal", "متوسط عادي"),
    (144, "Small Fine", "صغير ممتاز"),
    (145, "Small Normal", "صغير عادي"),
    (146, "Small 1 Fine", "صغير 1 ممتاز"),
    (147, "Small 1 Normal", "صغير 1 عادي"),
    (148, "Small 2", "صغير 2"),
    (149, "Small 3", "صغير 3"),
    (195, "RAW", "RAW"),
    (196, "M-RAW", "M-RAW"),
    (197, "S-RAW", "S-RAW"),
    (198, "RAW + Small", "RAW + صغير"),
    (199, "Large Fine", "كبير ممتاز"),
    (200, "Large Normal", "كبير عادي"),
    (201, "Medium Fine", "متوسط ممتاز"),
    (202, "Medium Normal", "متوسط عادي"),
    (203, "Small Fine", "صغير ممتاز"),
    (204, "Small Normal", "صغير عادي"),
    (301, "Frontal Face Capture", "التقاط الوجه الأمامي"),
    (302, "Profile / Other Features Capture", "التقاط الجانب / ملامح أخرى"),
    (303, "Live Video", "فيديو مباشر"),
    (304, "Output", "الناتج"),
    (305, "Save...", "حفظ..."),
    (306, "Connect", "اتصال"),
    (307, "Capture", "التقاط"),
    (308, "Zoom Out", "تصغير"),
    (309, "Zoom In", "تكبير"),
    (310, "Resume", "استئناف"),
    (311, "Accept", "قبول"),
    (312, "Quality Measures", "مقاييس الجودة"),
    (313, "Faceness", "وضوح الوجه"),
    (314, "Centered", "التوسيط"),
    (315, "Exposure", "التعريض"),
    (316, "Contrast", "التباين"),
    (317, "Texture", "النسيج"),
    (318, "Resolution", "الدقة"),
    (501, "Cancel", "إلغاء"),
    (502, "OK", "موافق"),
    (503, "Close", "إغلاق"),
    (602, "Click on the Second Eye or Retry Capture", "انقر على العين الثانية أو أعد الالتقاط"),
    (603, "Accept Manually Aligned Face or Retry Capture", "اقبل الوجه المحاذى يدويًا أو أعد الالتقاط"),
    (605, "Image Capture Initiated...", "بدأ التقاط الصورة..."),
    (606, "Mugshot Captured Successfully", "تم التقاط الصورة بنجاح"),
    (607, "No Face Found; Click on the Eyes or Retry Capture", "لم يتم العثور على وجه؛ انقر على العينين أو أعد الالتقاط"),
    (608, "Adjust the Cropping Region to Generate Output", "اضبط منطقة القص لإنشاء الناتج"),
    (609, "Uploading Captured Image...", "جارٍ تحميل الصورة الملتقطة..."),
    (610, "Head tilted too much: manually align face or retry capture", "الرأس مائل أكثر من اللازم: حاذِ الوجه يدويًا أو أعد الالتقاط"),
    (611, "Background: plain mid-grey", "الخلفية: رمادي متوسط موحد"),
    (613, " ", " "),
    (614, "Background too dark here", "الخلفية داكنة جدًا هنا"),
    (615, "Background is coloured here", "الخلفية ملونة هنا"),
    (616, "No eye positions: mark both eyes or retry capture", "لا توجد مواضع للعينين: حدد العينين أو أعد الالتقاط"),
    (617, "Eyes too close together: move closer to the camera or zoom in", "العينان متقاربتان جدًا: اقترب من الكاميرا أو كبّر"),
    (618, "Eyes too far apart: move back from the camera or zoom out", "العينان متباعدتان جدًا: ابتعد عن الكاميرا أو صغّر"),
    (619, "First eye outside the picture: mark the eyes again", "العين الأولى خارج الصورة: حدد العينين مرة أخرى"),
    (620, "Second eye outside the picture: mark the eyes again", "العين الثانية خارج الصورة: حدد العينين مرة أخرى"),
    (621, "Eye marks in the wrong order: mark the left eye first", "علامات العينين بترتيب خاطئ: حدد العين اليسرى أولًا"),
    (622, "Head tilted too much: straighten the head or mark the eyes", "الرأس مائل أكثر من اللازم: عدّل الرأس أو حدد العينين"),
    (623, "Resolution too low for this format: move closer or zoom in", "الدقة منخفضة جدًا لهذا التنسيق: اقترب أو كبّر"),
    (624, "The face is too near the left edge of the picture", "الوجه قريب جدًا من الحافة اليسرى للصورة"),
    (625, "The face is too near the right edge of the picture", "الوجه قريب جدًا من الحافة اليمنى للصورة"),
    (626, "The face is too near the top of the picture", "الوجه قريب جدًا من أعلى الصورة"),
    (627, "The face is too near the bottom of the picture", "الوجه قريب جدًا من أسفل الصورة"),
    (628, "The output size is not valid", "حجم الناتج غير صالح"),
    (629, "The picture depth is not supported", "عمق ألوان الصورة غير مدعوم"),
    (630, "There is no captured picture", "لا توجد صورة ملتقطة"),
    (631, "The format's eye distance is not valid", "مسافة العينين في التنسيق غير صالحة"),
    (632, "The placement mode is not valid", "وضع التموضع غير صالح"),
    (633, "The eye line setting is not valid", "إعداد خط العينين غير صالح"),
    (634, "Not enough memory to make the output picture", "لا توجد ذاكرة كافية لإنشاء صورة الناتج"),
    (635, "Most of the output would lie outside the picture", "معظم الناتج سيقع خارج الصورة"),
    (636, "The output picture could not be made", "تعذر إنشاء صورة الناتج"),
    (637, "The placement options are not set", "خيارات التموضع غير محددة"),
]

HEADER = """// Generated by cultures.py from its table; edit the table, not this file.
#pragma code_page(65001)

LANGUAGE {lang}, {sub}
STRINGTABLE
BEGIN
"""


def escape(text):
    return text.replace('"', '""')


def write(name, column, lang, sub):
    lines = [HEADER.format(lang=lang, sub=sub)]
    for row in TEXTS:
        lines.append(f'    {row[0]} "{escape(row[column])}"\n')
    lines.append("END\n")
    (pathlib.Path(__file__).parent / name).write_text("".join(lines), encoding="utf-8")


if __name__ == "__main__":
    write("strings_en.rc", 1, 9, 1)
    write("strings_ar.rc", 2, 1, 1)
