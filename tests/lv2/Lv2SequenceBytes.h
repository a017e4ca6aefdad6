#pragma once

// Atom sequences written byte by byte, malformed ones included, and a buffer that ends where a
// sequence's declared size does, against a page no read may touch.

#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class Lv2SequenceBytes
{
public:
    explicit Lv2SequenceBytes (Lv2Host& h) : host (h) { atom (0, LV2_ATOM__Sequence).word (0).word (0); }

    Lv2SequenceBytes& word (uint32_t value)
    {
        const auto at = bytes.size();
        bytes.resize (at + sizeof value);
        std::memcpy (bytes.data() + at, &value, sizeof value);
        return *this;
    }
    Lv2SequenceBytes& urid (const std::string& uri) { return word (host.map (uri)); }
    Lv2SequenceBytes& atom (uint32_t size, const std::string& type) { return word (size).urid (type); }
    Lv2SequenceBytes& eventHeader (uint32_t size, const std::string& type) { return word (0).word (0).atom (size, type); }

    // A whole event: a patch:Get of the distance, or a patch:Set of it to `metres`.
    Lv2SequenceBytes& get()
    {
        eventHeader (32, LV2_ATOM__Object).word (0).urid (LV2_PATCH__Get);
        return urid (LV2_PATCH__property).word (0).atom (4, LV2_ATOM__URID).urid (distance).word (0);
    }
    Lv2SequenceBytes& set (float metres)
    {
        eventHeader (56, LV2_ATOM__Object).word (0).urid (LV2_PATCH__Set);
        urid (LV2_PATCH__property).word (0).atom (4, LV2_ATOM__URID).urid (distance).word (0);
        uint32_t bits;
        std::memcpy (&bits, &metres, sizeof bits);
        return urid (LV2_PATCH__value).word (0).atom (4, LV2_ATOM__Float).word (bits).word (0);
    }

    // The bytes written, with the sequence's size declared as everything after its header.
    std::vector<uint8_t> sequence() const
    {
        auto result = bytes;
        const auto size = (uint32_t) (result.size() - sizeof (LV2_Atom));
        std::memcpy (result.data(), &size, sizeof size);
        return result;
    }

    const std::string distance = std::string (JucePlugin_LV2URI) + ":distance";

private:
    Lv2Host& host;
    std::vector<uint8_t> bytes;
};

// Bytes that end at a page no one may read: a read past them faults at once.
class GuardedBytes
{
public:
    explicit GuardedBytes (const std::vector<uint8_t>& bytes)
        : page ((size_t) sysconf (_SC_PAGESIZE)),
          length ((bytes.size() + page - 1) / page * page + page)
    {
        auto* mapped = mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = static_cast<uint8_t*> (mapped == MAP_FAILED ? nullptr : mapped);
        if (base == nullptr)
            return;
        mprotect (base + length - page, page, PROT_NONE);
        start = base + length - page - bytes.size();
        std::memcpy (start, bytes.data(), bytes.size());
    }
    ~GuardedBytes()
    {
        if (base != nullptr)
            munmap (base, length);
    }

    GuardedBytes (const GuardedBytes&) = delete;
    GuardedBytes& operator= (const GuardedBytes&) = delete;

    void* data() const { return start; }

private:
    size_t page, length;
    uint8_t* base = nullptr;
    uint8_t* start = nullptr;
};
