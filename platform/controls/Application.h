#pragma once
// The application object: modal message boxes through a replaceable sink.
// Tests capture the messages, the command line prints them, a GUI shows a box.

#include <functional>
#include <string>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

constexpr int IDOK = 1;

class TApplication {
public:
    // Receives Text, Caption and Flags; returns the button pressed.
    using TMessageSink = std::function<int(const std::string& Text, const std::string& Caption, int Flags)>;

    // Shows a modal box with one OK button and returns the button pressed.
    // Texts are UTF-8; a text that is not valid UTF-8 is Windows-1252 (the
    // components' own strings), and a box shows it as such.
    int MessageBox(const std::string& Text, const std::string& Caption, int Flags);

    // Replaces the sink for the calling thread; an empty sink restores the
    // default, which writes "Caption: Text" to stderr. Returns the old one.
    TMessageSink SetMessageSink(TMessageSink Sink);
};

extern TApplication Application;

}  // namespace kdx

KDX_PUBLIC_END
