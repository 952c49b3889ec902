/*
 * Connects to a CUPS server through libcups when KDX_HAVE_CUPS is defined; otherwise every entry
 * point fails, all but Available and FindMedia with one fixed message. Each free function opens
 * its own Connection, looks up a Dest by name (empty meaning the default destination), and both
 * are released by their destructors on return. Describe turns a destination's options, default
 * resolution and default media into a TPrinterInfo, with ReadMedia converting CUPS sizes from
 * hundredths of a millimetre to points. A CupsJob keeps one connection and destination for a whole
 * job: Start creates the job and opens a PDF document, Write streams bytes, then Finish or Cancel
 * ends it. WaitForJob polls the job over a separate connection until it reaches a final state.
 */
#include "platform/controls/PrintServer.h"

#ifdef KDX_HAVE_CUPS

#include <cups/cups.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace kdx::printserver {

namespace {

// Passed to httpConnect2 in milliseconds, so a connection attempt waits up to 30 seconds.
constexpr int kConnectTimeoutMs = 30000;
// An inch is 2540 hundredths of a millimetre and 72 points, so one point is about 35.28 units;
// A4's 595.28 pt width becomes 21000.
constexpr double kHundredthsOfMmPerPoint = 2540.0 / 72.0;
// 200000 microseconds, so WaitForJob asks about the job five times a second.
constexpr useconds_t kPollMicroseconds = 200000;

// "the CUPS server at /run/cups/cups.sock", naming CUPS_SERVER when it chose it.
std::string ServerName() {
    // cupsServer() gives the host or socket libcups will use, so the text matches what
    // Connection::Open dials.
    std::string text = std::string("the CUPS server at ") + cupsServer();
    // Added only when the variable is set and non-empty.
    if (const char* env = std::getenv("CUPS_SERVER"); env && *env) text += " (CUPS_SERVER=" + std::string(env) + ")";
    return text;
}

// A connection of our own, closed with the object.
struct Connection {
    // Null until Open succeeds; CupsJob::Cancel closes it and resets it to null, so the destructor
    // never closes it twice.
    http_t* Http = nullptr;
    Connection() = default;
    // Copies are forbidden because two objects would close the same http_t.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (Http) httpClose(Http);
    }
    bool Open(std::string& Error) {
        // Blocking connection over any address family, using the client's configured encryption;
        // no cancel flag is passed.
        Http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs,
                            nullptr);
        // Error is written only on failure; a successful Open leaves it untouched.
        if (!Http) Error = "cannot reach " + ServerName() + ": " + cupsLastErrorString();
        return Http != nullptr;
    }
};

// A destination and what the server says about it, freed with the object.
struct Dest {
    // Holds a single destination from cupsGetNamedDest or cupsCopyDest, hence cupsFreeDests with a
    // count of 1; Info is filled later by whoever needs it.
    cups_dest_t* D = nullptr;
    cups_dinfo_t* Info = nullptr;
    Dest() = default;
    Dest(const Dest&) = delete;
    Dest& operator=(const Dest&) = delete;
    ~Dest() {
        if (Info) cupsFreeDestInfo(Info);
        if (D) cupsFreeDests(1, D);
    }
};

// A missing option becomes "", so callers compare strings without null checks.
std::string Option(const cups_dest_t& D, const char* Name) {
    const char* v = cupsGetOption(Name, D.num_options, D.options);
    return v ? v : "";
}

// The values of an attribute, joined by commas.
std::string Joined(ipp_attribute_t* A) {
    std::string text;
    // A null attribute gives "" and non-string values are skipped; two keywords media-empty-error
    // and paused give "media-empty-error,paused".
    for (int i = 0; A && i < ippGetCount(A); ++i) {
        const char* v = ippGetString(A, i, nullptr);
        if (v) text += (text.empty() ? "" : ",") + std::string(v);
    }
    return text;
}

// The printer's state reasons and message ("media-empty-error: Out of labels").
std::string PrinterReasons(http_t* Http, const std::string& Uri) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.c_str());
    static const char* const kWanted[] = {"printer-state-reasons", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    // cupsDoRequest frees the request itself; only the response is deleted here.
    ipp_t* response = cupsDoRequest(Http, request, "/");
    std::string reasons = Joined(ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD));
    const std::string message = Joined(ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT));
    ippDelete(response);
    // With reasons "none" the message alone is used, or "none" when it is empty too; reasons
    // "media-empty-error" with message "Out of labels" give "media-empty-error: Out of labels".
    if (reasons.empty() || reasons == "none") return message.empty() ? "none" : message;
    return message.empty() ? reasons : reasons + ": " + message;
}

// The size of a media name with the destination's margins for it: a name
// that tells its size is looked up by that size (libcups reads some custom_
// names wrongly), any other by name. False when the destination does not
// know it; a name that tells its size still gives that size.
bool ReadMedia(http_t* Http, const Dest& D, const std::string& Name, TMedia& Media) {
    // Holds the size, in points, when the name itself spells one (A4, om_62x29mm); empty for any
    // other name.
    const std::optional<TMedia> own = MediaByName(Name);
    cups_size_t size{};
    // A self-describing name is matched by size in hundredths of a millimetre: 62 mm is 175.75 pt,
    // which the constant turns back into 6200.
    const bool known =
        own ? cupsGetDestMediaBySize(Http, D.D, D.Info, static_cast<int>(std::lround(own->Width * kHundredthsOfMmPerPoint)),
                                     static_cast<int>(std::lround(own->Height * kHundredthsOfMmPerPoint)),
                                     CUPS_MEDIA_FLAGS_DEFAULT, &size)
            : cupsGetDestMediaByName(Http, D.D, D.Info, Name.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size);
    // Filled before the lookup result is known, so an unknown self-describing name still yields
    // its own size with zero margins.
    if (own) Media = *own;
    // An unknown name that spells no size leaves Media unchanged and returns false.
    if (!known) return own.has_value();
    Media.Name = Name;
    // Only names that spell no size take their width and height from the server; a self-describing
    // name keeps its own size and gets just the margins.
    if (!own) {
        Media.Width = size.width / kHundredthsOfMmPerPoint;
        Media.Height = size.length / kHundredthsOfMmPerPoint;
    }
    // CUPS margins are in hundredths of a millimetre: 423 (4.23 mm) becomes about 12 pt.
    Media.Left = size.left / kHundredthsOfMmPerPoint;
    Media.Top = size.top / kHundredthsOfMmPerPoint;
    Media.Right = size.right / kHundredthsOfMmPerPoint;
    Media.Bottom = size.bottom / kHundredthsOfMmPerPoint;
    return true;
}

// D is not const because its Info is fetched here when missing and then freed with D.
TPrinterInfo Describe(http_t* Http, Dest& D) {
    TPrinterInfo info;
    info.Name = D.D->name;
    info.IsDefault = D.D->is_default != 0;
    const std::string state = Option(*D.D, "printer-state");
    // printer-state holds the IPP enum as text; only "4" and "5" are recognised, and anything
    // else, missing included, counts as idle.
    info.State = state == "5" ? "stopped" : state == "4" ? "processing" : "idle";
    // Only an explicit "false" marks the queue as rejecting; a missing option counts as accepting.
    info.Accepting = Option(*D.D, "printer-is-accepting-jobs") != "false";
    info.Reasons = Option(*D.D, "printer-state-reasons");
    if (info.Reasons.empty()) info.Reasons = "none";
    info.Model = Option(*D.D, "printer-make-and-model");
    if (!D.Info) D.Info = cupsCopyDestInfo(Http, D.D);
    // Without destination info, Resolution stays 0 and Media stays nameless with width 0, values
    // ConfigureDestination treats as "names none".
    if (!D.Info) return info;
    if (ipp_attribute_t* r = cupsFindDestDefault(Http, D.D, D.Info, "printer-resolution")) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int x = ippGetResolution(r, 0, &y, &units);
        // Only the horizontal resolution is used; 118 dots per centimetre becomes lround(299.72) =
        // 300.
        info.Resolution = units == IPP_RES_PER_CM ? static_cast<int>(std::lround(x * 2.54)) : x;
    }
    // ReadMedia's result is ignored; when the default media is unknown, info.Media keeps its zero
    // width.
    if (ipp_attribute_t* m = cupsFindDestDefault(Http, D.D, D.Info, "media"))
        if (const char* name = ippGetString(m, 0, nullptr)) ReadMedia(Http, D, name, info.Media);
    return info;
}

bool Lookup(http_t* Http, const std::string& Name, Dest& D, std::string& Error) {
    // A null name makes libcups return the default destination.
    D.D = cupsGetNamedDest(Http, Name.empty() ? nullptr : Name.c_str(), nullptr);
    if (D.D) return true;
    // A failed lookup is told apart by its last status: an unreachable server, no default set, or
    // no such name.
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        Error = "cannot reach " + ServerName() + ": " + cupsLastErrorString();
    else if (Name.empty())
        Error = "no default printer is set on " + ServerName();
    else
        Error = "no printer '" + Name + "' on " + ServerName();
    return false;
}

// The document must travel over the connection that opened it, so the connection and destination
// live as long as the job. Calls go Start, any number of Writes, then either Finish or Cancel; FId
// stays 0 until the server creates the job.
class CupsJob : public Job {
public:
    int Id() const override { return FId; }

    bool Start(const std::string& Destination, const std::string& Title, int Copies, const std::string& Media,
               std::string& Error) {
        if (!FConnection.Open(Error) || !Lookup(FConnection.Http, Destination, FDest, Error)) return false;
        // cupsCreateDestJob and the document calls all need this info, so it is fetched once per
        // job.
        FDest.Info = cupsCopyDestInfo(FConnection.Http, FDest.D);
        if (!FDest.Info) {
            Error = "cannot read the printer '" + Destination + "' from " + ServerName() + ": " + cupsLastErrorString();
            return false;
        }
        cups_option_t* options = nullptr;
        int count = 0;
        // A count of 1 or less sends no copies option, leaving the destination's default.
        if (Copies > 1) count = cupsAddOption("copies", std::to_string(Copies).c_str(), count, &options);
        if (!Media.empty()) count = cupsAddOption("media", Media.c_str(), count, &options);
        // On success libcups stores the new job's id in FId.
        const ipp_status_t created =
            cupsCreateDestJob(FConnection.Http, FDest.D, FDest.Info, &FId, Title.c_str(), count, options);
        cupsFreeOptions(count, options);
        // IPP statuses up to IPP_STATUS_OK_CONFLICTING are successes; anything above is a refusal.
        if (created > IPP_STATUS_OK_CONFLICTING) {
            Error = "the printer '" + std::string(FDest.D->name) + "' refused the job: " + cupsLastErrorString();
            return false;
        }
        // The final 1 marks this PDF as the job's last document; HTTP_STATUS_CONTINUE means the
        // server is waiting for its bytes.
        if (cupsStartDestDocument(FConnection.Http, FDest.D, FDest.Info, FId, Title.c_str(), CUPS_FORMAT_PDF, 0,
                                  nullptr, 1) != HTTP_STATUS_CONTINUE) {
            Error = "the printer '" + std::string(FDest.D->name) + "' refused the document of job " +
                    std::to_string(FId) + ": " + cupsLastErrorString();
            // The job already exists on the server here, so it is cancelled rather than left in
            // the queue.
            Cancel();
            return false;
        }
        // Write refuses data unless this is set, so nothing is sent before Start succeeds or after
        // Finish or Cancel.
        FSending = true;
        return true;
    }

    bool Write(const void* Data, size_t Size) override {
        // Any status other than HTTP_STATUS_CONTINUE means the server stopped taking the document.
        return FSending &&
               cupsWriteRequestData(FConnection.Http, static_cast<const char*>(Data), Size) == HTTP_STATUS_CONTINUE;
    }

    bool Finish(std::string& Error) override {
        // Cleared first so later Writes fail even when finishing fails.
        FSending = false;
        if (cupsFinishDestDocument(FConnection.Http, FDest.D, FDest.Info) <= IPP_STATUS_OK_CONFLICTING) return true;
        Error = "the printer '" + std::string(FDest.D->name) + "' did not take job " + std::to_string(FId) + ": " +
                cupsLastErrorString();
        return false;
    }

    // The connection may be in the middle of the document: the job is
    // cancelled over a new one.
    void Cancel() override {
        FSending = false;
        // Before the job was created there is nothing on the server to cancel.
        if (FId <= 0) return;
        // Closing drops the half-sent document; the null keeps FConnection's destructor from
        // closing it again.
        httpClose(FConnection.Http);
        FConnection.Http = nullptr;
        std::string error;
        Connection again;
        // When the new connection fails the cancel is skipped and its error discarded.
        if (again.Open(error)) cupsCancelDestJob(again.Http, FDest.D, FId);
        // A second Cancel then returns at once, and Id() reports 0.
        FId = 0;
    }

private:
    Connection FConnection;
    Dest FDest;
    int FId = 0;
    bool FSending = false;
};

}  // namespace

bool Available() { return true; }

bool List(std::vector<TPrinterInfo>& Printers, std::string& Error) {
    Connection c;
    if (!c.Open(Error)) return false;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(c.Http, &dests);
    // Zero destinations with success or IPP_STATUS_ERROR_NOT_FOUND is an empty list, not an error.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        Error = "cannot list the printers of " + ServerName() + ": " + cupsLastErrorString();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Dest d;
        // Each entry is copied into its own array so a Dest can own it and its fetched info; a
        // failed copy skips that destination.
        d.D = cupsCopyDest(&dests[i], 0, &d.D) > 0 ? d.D : nullptr;
        if (!d.D) continue;
        Printers.push_back(Describe(c.Http, d));
    }
    // The original array is freed only after all copies are made and described.
    cupsFreeDests(count, dests);
    return true;
}

bool Find(const std::string& Name, TPrinterInfo& Info, std::string& Error) {
    Connection c;
    Dest d;
    if (!c.Open(Error) || !Lookup(c.Http, Name, d, Error)) return false;
    Info = Describe(c.Http, d);
    // Stopped is checked first, so a stopped queue that also rejects jobs reports only that it is
    // stopped.
    if (Info.State == "stopped") {
        Error = "the printer '" + Info.Name + "' is stopped (" +
                PrinterReasons(c.Http, Option(*d.D, "printer-uri-supported")) + ")";
        return false;
    }
    if (!Info.Accepting) {
        Error = "the printer '" + Info.Name + "' is not accepting jobs (" +
                PrinterReasons(c.Http, Option(*d.D, "printer-uri-supported")) + ")";
        return false;
    }
    return true;
}

bool FindMedia(const std::string& Destination, const std::string& Name, TMedia& Media) {
    Connection c;
    Dest d;
    std::string error;
    // Connection and lookup errors are discarded; the caller only sees false.
    if (!c.Open(error) || !Lookup(c.Http, Destination, d, error)) return false;
    d.Info = cupsCopyDestInfo(c.Http, d.D);
    return d.Info && ReadMedia(c.Http, d, Name, Media);
}

std::unique_ptr<Job> StartJob(const std::string& Destination, const std::string& Title, int Copies,
                              const std::string& Media, std::string& Error) {
    auto job = std::make_unique<CupsJob>();
    // A failed job is destroyed here, closing its connection; a job refused its document was
    // already cancelled inside Start.
    if (!job->Start(Destination, Title, Copies, Media, Error)) return nullptr;
    return job;
}

bool WaitForJob(const std::string& Destination, int Id, std::string& State, std::string& Error) {
    Connection c;
    Dest d;
    if (!c.Open(Error) || !Lookup(c.Http, Destination, d, Error)) return false;
    // Taken from the destination's options; each request names this printer URI together with the
    // job id.
    const std::string printerUri = Option(*d.D, "printer-uri-supported");
    for (;;) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", Id);
        static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                              "job-printer-state-reasons"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kWanted);
        ipp_t* response = cupsDoRequest(c.Http, request, "/");
        // A failed request ends the wait with Error and leaves State untouched.
        if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
            ippDelete(response);
            Error = "cannot follow job " + std::to_string(Id) + " on " + ServerName() + ": " + cupsLastErrorString();
            return false;
        }
        const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
        std::string reasons = Joined(ippFindAttribute(response, "job-printer-state-reasons", IPP_TAG_KEYWORD));
        const std::string message = Joined(ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT));
        ippDelete(response);
        // IPP job states from canceled onward (canceled, aborted, completed) are final; pending,
        // held, processing and stopped keep the loop going.
        if (state >= IPP_JSTATE_CANCELED) {
            if (state == IPP_JSTATE_COMPLETED) {
                State = "completed";
                return true;
            }
            // What the printer said while the job ran, else what it says now.
            if (reasons.empty() || reasons == "none") reasons = PrinterReasons(c.Http, printerUri);
            else if (!message.empty()) reasons += ": " + message;
            // An aborted job with reasons media-empty-error and message "Out of labels" gives
            // "aborted (printer: media-empty-error: Out of labels)"; the return is false, with
            // Error left untouched.
            State = std::string(state == IPP_JSTATE_CANCELED ? "canceled" : "aborted") + " (printer: " + reasons + ")";
            return false;
        }
        // The loop ends only on a final state or a failed request.
        usleep(kPollMicroseconds);
    }
}

}  // namespace kdx::printserver

#else

namespace kdx::printserver {

namespace {
const char* const kNoCups = "this kdx was built without libcups: it prints to PDF files only";
}

// Without libcups only file output is possible, so callers can hide destination choices.
bool Available() { return false; }

bool List(std::vector<TPrinterInfo>&, std::string& Error) {
    Error = kNoCups;
    return false;
}

bool Find(const std::string&, TPrinterInfo&, std::string& Error) {
    Error = kNoCups;
    return false;
}

// No Error parameter: the caller falls back to MediaByName, as TPrinter::SelectMedia does.
bool FindMedia(const std::string&, const std::string&, TMedia&) { return false; }

std::unique_ptr<Job> StartJob(const std::string&, const std::string&, int, const std::string&, std::string& Error) {
    Error = kNoCups;
    return nullptr;
}

bool WaitForJob(const std::string&, int, std::string&, std::string& Error) {
    Error = kNoCups;
    return false;
}

}  // namespace kdx::printserver

#endif
