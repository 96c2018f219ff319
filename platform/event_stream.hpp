#pragma once
// Reads a server-sent event stream (text/event-stream) as it arrives, in pieces of any size:
// "field: value" lines, an event ending at a blank line, comment lines starting with ':', line
// ends LF, CR LF or CR. Fields other than event, data and id are ignored, as is an id holding
// a NUL. A line or an event's data past its limit drops that event (counted in dropped()), and
// reading goes on with the next one, so one broken event never stops the stream.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ab::platform {

struct StreamEvent {
    std::string type;  // "message" when the event named none
    std::string data;  // the data lines joined with '\n'
    std::string id;    // the last id seen on the stream so far (also from earlier events)
};

class EventStreamReader {
  public:
    using Sink = std::function<void(const StreamEvent&)>;
    explicit EventStreamReader(Sink sink, size_t maxLine = 64 * 1024, size_t maxData = 256 * 1024)
        : sink_(std::move(sink)), maxLine_(maxLine), maxData_(maxData) {}

    void Feed(std::string_view bytes);
    // The stream ended: a half-received event is dropped, as the format says.
    void Reset();

    const std::string& lastEventId() const { return lastId_; }
    size_t dropped() const { return dropped_; }

  private:
    void Line(std::string_view line);
    void Dispatch();

    Sink sink_;
    size_t maxLine_, maxData_;
    std::string line_;
    bool lineTooLong_ = false;
    bool afterCr_ = false;  // the last byte was CR: a following LF belongs to it
    std::string type_, data_, lastId_;
    bool hasData_ = false;
    bool broken_ = false;  // this event passed a limit
    size_t dropped_ = 0;
};

}  // namespace ab::platform
