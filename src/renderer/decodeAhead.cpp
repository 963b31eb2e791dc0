/*
 * Reads a few picture files on the calling thread, decodes them in a startup task and hands them
 * out by path. Start fills the picture array before it launches Decode, and Take and Drop finish
 * the task before they change the array or free a picture, so the two threads never alter it at
 * once. A picture leaves the array through Take or, unclaimed, through Drop.
 */
#include "renderer/decodeAhead.h"

#include <string>
#include <vector>

#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "platform/printQueue.h"
#include "renderer/image.h"

zavDecodeAhead decodeAhead;

struct zavDecodeAhead::picture_s {
    std::string path;
    // The read's messages, printed where the picture is first asked for.
    zavPrintQueue held;
    // The file's bytes and a 0 after them, as the packages give them; empty
    // when the file is missing or empty.
    std::vector<uint8_t> bytes;
    zavImage image;
    bool decoded = false;
};

zavDecodeAhead::zavDecodeAhead() = default;

zavDecodeAhead::~zavDecodeAhead() { Drop(); }

void zavDecodeAhead::Start(const zavArray<zavStr> &paths) {
    if (m_numPictures > 0 || m_task.Pending()) {
        return;
    }
    for (unsigned i = 0; i < paths.Length() && m_numPictures < MAX_PICTURES; i++) {
        const char *path = paths[i].c_str();
        bool given = false;
        for (int n = 0; n < m_numPictures; n++) {
            given = given || m_pictures[n]->path == path;
        }
        if (given) {
            continue;
        }
        picture_s *picture = new picture_s;
        picture->path = path;
        // The queue is in place only for this one read; the previous setting is put back straight
        // after.
        const zavHeldPrints before = zavSetThreadPrintQueue({&picture->held, ZAV_PRINTS_OF_THE_MAIN_THREAD});
        uint8_t *data = nullptr;
        const int size = zavPakFile::OpenFile(path, &data, &g_heapStatic);
        zavSetThreadPrintQueue(before);
        if (size > 0) {
            // Copies the closing 0 too, hence the size() - 1 passed to the decoders: a 100-byte
            // file is held as 101 bytes.
            picture->bytes.assign(data, data + size + 1);
        }
        zavFree(data);
        // A file that could not be read is kept as well, so that Take can still print its
        // messages; it then returns true and leaves the image as it was.
        m_pictures[m_numPictures++] = picture;
    }
    if (m_numPictures > 0) {
        m_task.Start("decode_ahead", Decode, this, ZAV_STEP_SILENT);
    }
}

const char *zavDecodeAhead::Decode(void *self) {
    const zavDecodeAhead *ahead = static_cast<const zavDecodeAhead *>(self);
    for (int n = 0; n < ahead->m_numPictures; n++) {
        picture_s *p = ahead->m_pictures[n];
        // Files that do not decode as PNG are skipped here and decoded by Take.
        if (!p->bytes.empty() && zavImage::DecodesAsPNG(p->path.c_str())) {
            p->decoded =
                p->image.DecodePNGQuietly(p->path.c_str(), p->bytes.data(), static_cast<int>(p->bytes.size()) - 1);
        }
    }
    return nullptr;
}

bool zavDecodeAhead::Take(const char *path, zavImage &image) {
    if (m_numPictures == 0 || path == nullptr) {
        return false;
    }
    m_task.Finish();
    int found = 0;
    while (found < m_numPictures && m_pictures[found]->path != path) {
        found++;
    }
    if (found == m_numPictures) {
        return false;
    }
    picture_s *picture = m_pictures[found];
    // The last entry fills the gap: taking entry 0 of 3 moves entry 2 there and leaves 2. A second
    // Take of the same path finds nothing.
    m_pictures[found] = m_pictures[--m_numPictures];
    m_pictures[m_numPictures] = nullptr;
    zavPrintQueued(picture->held);
    if (picture->decoded) {
        image.Swap(picture->image);
    } else if (!picture->bytes.empty()) {
        // Refused quietly: decoded again here, its warnings where they belong.
        image.LoadFromBuffer(path, picture->bytes.data(), static_cast<int>(picture->bytes.size()) - 1);
    }
    delete picture;
    return true;
}

void zavDecodeAhead::Drop() {
    // The task may still be reading the pictures, so it has to end before they are deleted.
    m_task.Finish();
    for (int n = 0; n < m_numPictures; n++) {
        delete m_pictures[n];
        m_pictures[n] = nullptr;
    }
    m_numPictures = 0;
}
