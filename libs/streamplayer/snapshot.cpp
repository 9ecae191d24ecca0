// JPEG snapshot of a decoded frame.
#include "snapshot.h"

#include "sp_util.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace sp {

// Converts the frame to full-range YUV 4:2:0, encodes it as one intra MJPEG picture at a fixed
// quantizer, and writes that packet to a new file. Each failure after the argument checks jumps to
// done, which frees what was allocated.
int write_jpeg(const AVFrame* src, const std::string& wanted, std::string* written)
{
    if (!src || src->width <= 0 || src->height <= 0)
        return -2;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return -3;
    int ret = -3;
    int err = EIO; // the reason of a -3: the system's, where a file operation failed
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVFrame* yuv = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    SwsContext* sws = nullptr;
    if (!enc || !yuv || !pkt)
        goto done;
    enc->width = src->width;
    enc->height = src->height;
    enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
    enc->time_base = {1, 25};
    // A fixed quantizer of q = 3 (global_quality is in lambda units); the frame's quality below
    // repeats it.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(enc, codec, nullptr) < 0)
        goto done;
    yuv->format = AV_PIX_FMT_YUVJ420P;
    yuv->width = src->width;
    yuv->height = src->height;
    if (av_frame_get_buffer(yuv, 0) < 0)
        goto done;
    // Both sides have the same size, so only the pixel format changes.
    sws = sws_getContext(src->width, src->height, AVPixelFormat(src->format), src->width,
                         src->height, AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        goto done;
    sws_scale(sws, src->data, src->linesize, 0, src->height, yuv->data, yuv->linesize);
    yuv->quality = enc->global_quality;
    yuv->pict_type = AV_PICTURE_TYPE_I;
    // Sending null drains the encoder, so the picture's packet can be received at once.
    if (avcodec_send_frame(enc, yuv) < 0 || avcodec_send_frame(enc, nullptr) < 0 ||
        avcodec_receive_packet(enc, pkt) < 0)
        goto done;
    {
        // Unchecked: a folder that could not be made shows up as the open failure below.
        make_dirs(parent_dir(wanted));
        std::string path = unique_path(wanted);
        // O_EXCL never overwrites: a name taken after unique_path chose it fails with EEXIST.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            err = errno;
            goto done;
        }
        size_t off = 0;
        // A short write continues from off, EINTR retries, and a write of 0 bytes counts as EIO.
        while (off < size_t(pkt->size)) {
            ssize_t w = ::write(fd, pkt->data + off, size_t(pkt->size) - off);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                err = w < 0 ? errno : EIO;
                break;
            }
            off += size_t(w);
        }
        // EINVAL means the file cannot be synced and is no failure; off = 0 marks a failure for
        // the unlink below.
        if (off == size_t(pkt->size) && ::fsync(fd) != 0 && errno != EINVAL) {
            err = errno;
            off = 0;
        }
        // A close error counts only when nothing failed before, so the first reason is the one
        // kept.
        if (::close(fd) != 0 && off == size_t(pkt->size)) {
            err = errno;
            off = 0;
        }
        if (off != size_t(pkt->size)) {
            // A picture cut short is no picture: nothing is left at the path.
            ::unlink(path.c_str());
            goto done;
        }
        if (written)
            *written = path;
        ret = 0;
    }
done:
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&yuv);
    avcodec_free_context(&enc);
    if (ret == -3)
        errno = err; // after the clean-up, which may have set it
    return ret;
}

} // namespace sp
