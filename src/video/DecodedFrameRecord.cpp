/*
 * Builds and frees the record that carries one decoded frame across threads, together with its
 * frame rate, bitrate, target widget and player serial, stamped with the steady clock when made;
 * the record owns a frame reference that only FreeDecodedFrameRecord releases.
 */
#include "DecodedFrameRecord.h"

#include <chrono>

extern "C" {
#include <libavutil/frame.h>
}

long long VideoSteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

DecodedFrameRecord* NewDecodedFrameRecord(const AVFrame* frame, float fps, int bitrate, QWidget* target,
                                          unsigned long long player)
{
    if (!frame)
        return nullptr;
    // A new reference to the caller's buffers rather than a pixel copy, so the caller may
    // unreference its own frame at once.
    AVFrame* clone = av_frame_clone(frame);
    if (!clone)
        return nullptr;
    auto* rec = new DecodedFrameRecord;
    rec->frame = clone;
    rec->fps = fps;
    rec->bitrate = bitrate;
    rec->target = target;
    rec->player = player;
    rec->createdNs = VideoSteadyNowNs();
    return rec;
}

void FreeDecodedFrameRecord(DecodedFrameRecord* rec)
{
    if (!rec)
        return;
    av_frame_free(&rec->frame);
    delete rec;
}
