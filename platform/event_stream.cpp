/*
 * Parses a server-sent event stream that arrives in pieces of any size. Feed cuts the bytes into
 * lines, Line collects their fields, and a blank line makes Dispatch hand the event to sink_.
 * Unfinished lines and events are kept between calls. Too long a line or too much data spoils just
 * the current event, which is dropped and counted.
 */
#include "platform/event_stream.hpp"

namespace ab::platform {

void EventStreamReader::Feed(std::string_view bytes) {
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        // The second half of a CR LF pair, even when the pair is split between two calls. Taken as
        // a line end of its own, it would look like a blank line and dispatch the event too early.
        bool lfAfterCr = c == '\n' && afterCr_ && i == start && line_.empty() && !lineTooLong_;
        afterCr_ = c == '\r';
        if (lfAfterCr) {
            start = i + 1;
            continue;
        }
        if (!lineTooLong_) {
            std::string_view piece = bytes.substr(start, i - start);
            if (line_.size() + piece.size() > maxLine_) {
                lineTooLong_ = true;
            } else {
                line_.append(piece);
            }
        }
        if (lineTooLong_) {
            broken_ = true;
        } else {
            Line(line_);
        }
        line_.clear();
        lineTooLong_ = false;
        start = i + 1;
    }
    if (start < bytes.size()) {
        afterCr_ = false;
        std::string_view rest = bytes.substr(start);
        if (!lineTooLong_ && line_.size() + rest.size() > maxLine_) {
            lineTooLong_ = true;
            // The rest of the line is skipped up to its end, so an endless line cannot grow the
            // buffer beyond maxLine_.
            line_.clear();
        }
        if (!lineTooLong_) line_.append(rest);
    }
}

// Leaves lastId_ and dropped_ as they are, so the last id outlasts a reset.
void EventStreamReader::Reset() {
    line_.clear();
    lineTooLong_ = false;
    afterCr_ = false;
    type_.clear();
    data_.clear();
    hasData_ = false;
    broken_ = false;
}

void EventStreamReader::Line(std::string_view line) {
    if (line.empty()) return Dispatch();
    if (line.front() == ':') return;  // a comment (the service's keep-alive)
    std::string_view field = line, value;
    if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        field = line.substr(0, colon);
        value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    if (field == "event") {
        type_ = std::string(value);
    } else if (field == "data") {
        // The lines "data: a" and "data: b" give "a\nb".
        if (hasData_) data_ += '\n';
        if (data_.size() + value.size() > maxData_) {
            broken_ = true;
            data_.clear();
        } else if (!broken_) {
            data_.append(value);
        }
        hasData_ = true;
    } else if (field == "id") {
        if (value.find('\0') == std::string_view::npos) lastId_ = std::string(value);
    }
}

void EventStreamReader::Dispatch() {
    // An event without a data line is not delivered, though its type is still cleared below.
    bool deliver = hasData_ && !broken_;
    if (broken_) ++dropped_;
    if (deliver) {
        StreamEvent ev{type_.empty() ? "message" : type_, std::move(data_), lastId_};
        sink_(ev);
    }
    type_.clear();
    data_.clear();
    hasData_ = false;
    broken_ = false;
}

}  // namespace ab::platform
