/*
 * Turns JSON text into a tree of Json values by recursive descent, in one pass over a view of the
 * text. One cursor is shared by the parsing methods: each moves it past what it accepts, and a
 * failure is handed up until the whole parse gives none, so no caller sees half a tree. The
 * finished tree owns its strings and no longer needs the text. Lookups then walk an object's
 * members in file order.
 */
#include "tools/station/dicom/Json.h"

#include <cstdlib>

#include "base/Utf8.h"

namespace station::dicom {

namespace {

// Serves one parse. The cursor never passes the end of the text, which the substr in Word relies
// on, as substr throws for a start beyond the end. After a failure the cursor stays where it
// stopped, so the reader can't be used again.
class Reader {
public:
    explicit Reader(std::string_view t)
        : t_(t)
    {
    }

    std::optional<Json> Whole()
    {
        // Space after the value is allowed, other text is not: "1 2" reads 1, stops at the 2 and
        // gives none.
        auto v = Value(0);
        Space();
        if (!v || at_ != t_.size())
            return std::nullopt;
        return v;
    }

private:
    void Space()
    {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t'))
            ++at_;
    }
    // Skips space even when the character doesn't match, which is harmless between tokens. Inside
    // a string it would swallow content, so String uses it for the opening quote only.
    bool Eat(char c)
    {
        Space();
        if (at_ < t_.size() && t_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Takes the word only on a full match and skips no space, so a failed try leaves the cursor in
    // place for the next one.
    bool Word(std::string_view w)
    {
        if (t_.substr(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }

    static void Utf8(std::string& out, unsigned cp) { base::Utf8::Append(out, static_cast<char32_t>(cp)); }
    std::optional<unsigned> Hex4()
    {
        if (at_ + 4 > t_.size())
            return std::nullopt;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = t_[at_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    std::optional<std::string> String()
    {
        if (!Eat('"'))
            return std::nullopt;
        std::string out;
        while (at_ < t_.size()) {
            char c = t_[at_++];
            if (c == '"')
                return out;
            // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be
            // negative there and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= t_.size())
                return std::nullopt;
            char e = t_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                auto cp = Hex4();
                if (!cp)
                    return std::nullopt;
                unsigned v = *cp;
                // A high half needs its low half in the very next escape: D83D and DE00 give
                // 0x10000 + 0xF400 + 0x200 = 0x1F600. If another escape follows that is no low
                // half, the parse fails; a half standing alone becomes U+FFFD.
                if (v >= 0xD800 && v < 0xDC00 && Word("\\u")) {
                    auto low = Hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return std::nullopt;
                    v = 0x10000 + ((v - 0xD800) << 10) + (*low - 0xDC00);
                } else if (v >= 0xD800 && v < 0xE000) {
                    v = 0xFFFD;
                }
                Utf8(out, v);
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Picks the kind of value from its first character; numbers come last, so anything unknown
    // ends up there and is refused as an empty number.
    std::optional<Json> Value(int depth)
    {
        // Bounds the recursion, so deeply nested input can't exhaust the stack: the outermost
        // value has depth 0, and 33 nested arrays pass while a 34th fails.
        if (depth > 32)
            return std::nullopt;
        Space();
        if (at_ >= t_.size())
            return std::nullopt;
        Json v;
        char c = t_[at_];
        if (c == '"') {
            auto s = String();
            if (!s)
                return std::nullopt;
            v.type = Json::Type::String;
            v.string = std::move(*s);
        } else if (c == '{') {
            ++at_;
            v.type = Json::Type::Object;
            if (Eat('}'))
                return v;
            // A comma promises another member, so a trailing one fails when String finds no quote.
            // Repeated keys are all kept.
            do {
                auto key = String();
                if (!key || !Eat(':'))
                    return std::nullopt;
                auto member = Value(depth + 1);
                if (!member)
                    return std::nullopt;
                v.object.push_back({ std::move(*key), std::move(*member) });
            } while (Eat(','));
            if (!Eat('}'))
                return std::nullopt;
        } else if (c == '[') {
            ++at_;
            v.type = Json::Type::Array;
            if (Eat(']'))
                return v;
            do {
                auto item = Value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.array.push_back(std::move(*item));
            } while (Eat(','));
            if (!Eat(']'))
                return std::nullopt;
        } else if (Word("true")) {
            v.type = Json::Type::Bool;
            v.boolean = true;
        } else if (Word("false")) {
            v.type = Json::Type::Bool;
        } else if (Word("null")) {
        } else {
            std::size_t start = at_;
            while (at_ < t_.size() && std::string_view("+-.0123456789eE").find(t_[at_]) != std::string_view::npos)
                ++at_;
            // strtod needs a terminated string, which a view doesn't give. It must also use up the
            // whole run: for "1-2" it stops after the 1, and the value is refused.
            std::string number(t_.substr(start, at_ - start));
            char* end = nullptr;
            v.number = std::strtod(number.c_str(), &end);
            if (number.empty() || end != number.c_str() + number.size())
                return std::nullopt;
            v.type = Json::Type::Number;
        }
        return v;
    }

    std::string_view t_;
    std::size_t at_ { 0 };
};

}

// The first member wins when a key is repeated. The pointer leads into this object's own vector
// and holds only while that is neither changed nor destroyed; a parsed value that is no object has
// no members and gives null.
const Json* Json::Find(std::string_view key) const
{
    for (auto& [k, v] : object)
        if (k == key)
            return &v;
    return nullptr;
}

std::optional<Json> Json::Parse(std::string_view text) { return Reader(text).Whole(); }

}
