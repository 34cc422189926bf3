/*
 * Compresses and decompresses gzip data in memory with zlib. Gzip makes a single deflate call into
 * a buffer sized in advance. Gunzip inflates in 64 KiB chunks until the stream ends.
 */
#include "registry/datasets/gzip.h"

#include <zlib.h>

#include "base/error.h"

namespace cuecard::registry::datasets {

namespace {

// 15 window bits plus 16 asks zlib for the gzip wrapper.
constexpr int kGzipWindow = 15 + 16;

}  // namespace

base::Result<std::string> Gzip(std::string_view bytes) {
  z_stream stream{};
  // Best compression, with memory level 8 and the default strategy.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return base::Error("gzip: cannot start compression");
  }
  // deflateBound gives the largest output possible for this input, and 32 more bytes are added as
  // margin, so one Z_FINISH call can write everything.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  // zlib's next_in is not const, so the cast is needed to pass the input.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&stream, Z_FINISH);
  // The buffer is cut down to the bytes deflate wrote.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Any result other than Z_STREAM_END means the output did not finish, so the partial output is
  // dropped.
  if (rc != Z_STREAM_END) return base::Error("gzip: compression failed");
  return out;
}

base::Result<std::string> Gunzip(std::string_view bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindow) != Z_OK) return base::Error("gzip: cannot start decompression");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  // Output is collected one 64 KiB stack buffer at a time and appended after each inflate call.
  char buffer[64 * 1024];
  int rc = Z_OK;
  // Decoding stops at the end of the first gzip member.
  while (rc != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&stream);
      // Z_BUF_ERROR means inflate could make no progress, which happens when the input runs out
      // before the stream ends (empty input included). Every other error counts as invalid data.
      return base::Error(rc == Z_BUF_ERROR ? "truncated gzip data" : "invalid gzip data");
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

}  // namespace cuecard::registry::datasets
