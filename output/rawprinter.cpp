/*
 * Runs raw print jobs through the CUPS API from a static table of four slots. Open takes a free
 * slot, creates a job and starts one raw document; write sends bytes as request data; close
 * finishes the document and frees the slot.
 */
#include "output/rawprinter.h"

#include <cups/cups.h>

#include "core/errors.h"
#include "core/strfuncs.h"
#include "core/strstack.h"

namespace rt {
namespace {

struct RawJob {
    bool used = false;
    int job = 0;
    char queue[128] = {};
};

RawJob g_jobs[RAW_PRINTER_SLOTS];

// The text as a terminated copy in `into`; false when it does not fit.
bool copyName(StrDesc name, char (&into)[128]) {
    // Empty names, names of 128 bytes or more and names with an embedded NUL are refused, because
    // the copy must be a whole C string.
    if (name.isError() || name.len == 0 || name.len >= sizeof into) return false;
    for (std::uint16_t i = 0; i < name.len; ++i) {
        if (name[i] == '\0') return false;
        into[i] = name[i];
    }
    into[name.len] = '\0';
    return true;
}

}  // namespace

bool RawPrinterExists(StrDesc name) {
    char queue[128];
    if (!copyName(name, queue)) return false;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue, nullptr);
    if (!dest) return false;
    cupsFreeDests(1, dest);
    return true;
}

std::uint16_t RawPrinterOpen(StrDesc name, StrDesc title) {
    std::uint16_t slot = 0;
    while (slot < RAW_PRINTER_SLOTS && g_jobs[slot].used) ++slot;
    // The job is filled in locally and stored only after its document starts, so every failure
    // below leaves the slot free.
    RawJob job;
    char docTitle[128] = "output";
    if (slot == RAW_PRINTER_SLOTS) return ErrorDetail(err::DEVICEIOERROR, name);
    // A printer that is not there (or a name no queue can have) is no device error.
    if (!copyName(name, job.queue)) return ErrorDetail(err::BADINPUTDATA, name);
    copyName(title, docTitle);
    job.job = cupsCreateJob(CUPS_HTTP_DEFAULT, job.queue, docTitle, 0, nullptr);
    if (job.job <= 0) {
        // A failed create counts as a missing queue when CUPS reports not-found or the queue
        // cannot be found; that gives 163 instead of 172.
        bool missing = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND || !RawPrinterExists(name);
        return ErrorDetail(missing ? err::BADINPUTDATA : err::DEVICEIOERROR, name);
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, job.queue, job.job, docTitle, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        // The created job is cancelled so that no empty job stays queued.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, job.queue, job.job, 0);
        return ErrorDetail(err::DEVICEIOERROR, name);
    }
    job.used = true;
    g_jobs[slot] = job;
    return slot;
}

ErrCode RawPrinterWrite(std::uint16_t slot, StrDesc bytes) {
    if (bytes.isError()) return StrError(bytes);
    if (slot >= RAW_PRINTER_SLOTS || !g_jobs[slot].used) return err::BADFILENUMBER;
    if (bytes.len == 0) return 0;
    return cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.ptr, bytes.len) == HTTP_STATUS_CONTINUE ? 0
                                                                                             : err::DEVICEIOERROR;
}

ErrCode RawPrinterClose(std::uint16_t slot) {
    if (slot >= RAW_PRINTER_SLOTS || !g_jobs[slot].used) return 0;
    RawJob& job = g_jobs[slot];
    ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, job.queue);
    // The slot is freed before the status is judged, so even a refused close frees it.
    job = RawJob{};
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 0 : err::DEVICEIOERROR;
}

}  // namespace rt
