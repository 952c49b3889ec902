#pragma once
// The printer's side of the print server (CUPS through libcups): finding a
// destination, sending a job, following it. Without libcups every call
// answers that the build cannot print to destinations.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/Printers.h"

namespace kdx::printserver {

// A job being sent: the document's bytes as they are made.
class Job {
public:
    virtual ~Job() = default;
    virtual int Id() const = 0;
    virtual bool Write(const void* Data, size_t Size) = 0;
    // Ends the document; false with Error when the server refuses it.
    virtual bool Finish(std::string& Error) = 0;
    // Drops the document and cancels the job.
    virtual void Cancel() = 0;
};

bool Available();
bool List(std::vector<TPrinterInfo>& Printers, std::string& Error);
// The destination Name ("": the default one), ready to take a job.
bool Find(const std::string& Name, TPrinterInfo& Info, std::string& Error);
// The destination's own size for a media name, with its margins; the
// name it knows the size by in Media.Name.
bool FindMedia(const std::string& Destination, const std::string& Name, TMedia& Media);
std::unique_ptr<Job> StartJob(const std::string& Destination, const std::string& Title, int Copies,
                              const std::string& Media, std::string& Error);
bool WaitForJob(const std::string& Destination, int Id, std::string& State, std::string& Error);

}  // namespace kdx::printserver
