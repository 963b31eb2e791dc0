// zavDecodeAhead: the first frame's pictures decoded on a second thread while
// the window and the GL driver start, the second core otherwise idle there.
// The main thread reads their files (the packages and the tagged heaps are
// its alone), its messages held; the step decodes them quietly into plain
// buffers and touches nothing else. The texture cache takes a picture when it
// is first asked for: the read's held messages are printed there, where they
// always came, and a picture the quiet decode refused is decoded again in
// place, its warnings with it. So a damaged picture reads as it always did.
//
//   decodeAhead.Start(paths);              // before the window: "gfx/loadback.png", ...
//   ... the window and GL start ...
//   zavImage image;
//   if (!decodeAhead.Take("gfx/loadback.png", image)) image.LoadFromFile("gfx/loadback.png");
//   decodeAhead.Drop();                    // after the first frame: what was not taken goes
#pragma once

#include "framework/array.h"
#include "framework/str.h"
#include "platform/startupTask.h"

class zavImage;

class zavDecodeAhead {
public:
    // More than the first frame shows: the rest is left for its place.
    static const int MAX_PICTURES = 4;

    zavDecodeAhead();
    ~zavDecodeAhead();
    zavDecodeAhead(const zavDecodeAhead &) = delete;
    zavDecodeAhead &operator=(const zavDecodeAhead &) = delete;

    // Reads the files and starts their decode; a name given twice is read
    // once. Does nothing while pictures of an earlier Start are held.
    void Start(const zavArray<zavStr> &paths);
    // The picture of that path into image (its held messages printed first):
    // true when it was read ahead, image then as LoadFromFile leaves it.
    bool Take(const char *path, zavImage &image);
    // Waits for the step and lets go of what was not taken.
    void Drop();
    bool Holds() const { return m_numPictures > 0; }

private:
    struct picture_s;
    static const char *Decode(void *self);

    // Owned; the step reads and fills them between Start and Finish.
    picture_s *m_pictures[MAX_PICTURES] = {};
    int m_numPictures = 0;
    zavStartupTask m_task;
};

extern zavDecodeAhead decodeAhead;
