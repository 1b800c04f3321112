#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "base/CMessageImage.h"
#include "scanner/PageConverter.h"

class CScanner;

// Scans one whole page through the page pipeline with 8-bit gray samples at
// the current resolutions, the maximum width and length from the top left
// corner, and copies the page into `image` (one line per scanned line; each
// line holds the front side's image pixels, then the back side's when the
// settings scan both sides). Returns false, leaving `image` as it was, when
// the pipeline ended before any image data came.
//
// The pipeline's three queues (command, output, image) are emptied before
// and after; the progress queue keeps the status texts that a window has
// yet to show. Both pipeline threads have ended when the call returns, on
// every path. A command error of the scan is thrown once the threads are
// joined; "Not enough memory." when the page cannot be held.
//
// `progress` (on the calling thread) gets the number of lines received so
// far each time a stretch of the page arrives; `notifier` gets the page
// converter's notices.
using PageProgress = std::function<void(std::size_t lines)>;
bool ScanPage(CScanner& scanner, CImage& image, PageConverter::Notifier notifier = {},
              const PageProgress& progress = {});

// The same scan with the page handed on as it comes instead of joined:
// `sink` gets each stretch of lines (on the calling thread) as soon as the
// converter has made it, and the pipeline keeps nothing of it, so a caller
// that writes the stretches away never holds the page. All stretches have the line
// length of the first; one that differs is not handed on and ends in the
// error ScanPage gives for it. Returns false when no image data came.
//
// An exception from `sink` stops the handing on; the rest of the page is
// read and dropped, and the exception is thrown once the threads are
// joined (a command error of the scan comes first).
using PageSink = std::function<void(std::unique_ptr<CMessageImage> stretch)>;
bool ScanPageStretches(CScanner& scanner, const PageSink& sink, PageConverter::Notifier notifier = {},
                       const PageProgress& progress = {});
