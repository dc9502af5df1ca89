#pragma once
// The scene the virtual camera sees: a sample portrait (or a folder of them) rendered at any
// size, with a slight drift from frame to frame, and encoded as JPEG through WIC. Without a
// readable picture the scene is a drawn face, so a camera always has something to show.

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zrvsim {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;  // top-down, stride width * 3
};

class Pictures {
public:
    // source: a picture file, a folder of pictures, or empty for the default sample portrait
    // (ZRV_SAMPLE_DIR, else "samples" beside or above the simulator's folder, else the
    // source tree's .cache/samples seen from <build>/bin).
    void SetSource(const std::wstring& source);
    size_t Count();               // pictures in the source (at least 1)
    std::wstring Name(size_t i);  // file name, or "synthetic"

    // Renders picture (index modulo Count) at width x height, magnified by zoom (1 or more);
    // frame > 0 drifts the view by up to `movement` pixels so successive frames differ.
    // `mounting` (CameraConfig::mounting): the scene as a camera hung so sees it.
    Bitmap Render(size_t picture, int width, int height, uint32_t frame, int movement,
                  double zoom = 1.0, int mounting = 0);

    static std::vector<uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality);
    // A raw file: little-endian TIFF, 8-bit RGB strips, ImageDescription "ZRVSIM RAW".
    static std::vector<uint8_t> EncodeRaw(const Bitmap& bitmap);
    static Bitmap DecodeFile(const std::wstring& path);  // empty bitmap when unreadable
    static Bitmap DrawFace(int width, int height);

private:
    void LoadLocked();
    std::mutex m_lock;
    std::wstring m_source;
    bool m_loaded = false;
    std::vector<std::wstring> m_names;
    std::vector<std::shared_ptr<const Bitmap>> m_bitmaps;
};

std::wstring ModuleDirectory();

}  // namespace zrvsim
