#pragma once

// A small LV2 host on lilv: it loads the built bundle, offers the features the plug-in asks
// for and drives one instance's ports block by block, as a real host would.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Lv2Host
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int maxBlock = 512;

    // Offers the given rate and longest block in its options (the tests' fixed ones by default).
    explicit Lv2Host (double rate = sampleRate, int blockLength = maxBlock);
    ~Lv2Host();

    LV2_URID map (const std::string& uri);
    const char* unmap (LV2_URID urid);

    // Null-terminated feature list: URID map and unmap, options, bounded block length.
    const LV2_Feature* const* features() const { return featureList.data(); }
    // The same list without the feature (or the option) of the given URI.
    std::vector<const LV2_Feature*> featuresWithout (const std::string& uri);

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LV2_URID_Map uridMap {};
    LV2_URID_Unmap uridUnmap {};

    LilvNode* uri (const char* text);   // owned by the host

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle, const char*);
    static const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID);

    std::mutex uridLock;
    std::map<std::string, LV2_URID> uridsByName;
    std::vector<std::unique_ptr<std::string>> namesByUrid;

    int32_t maxBlockLength = maxBlock, nominalBlockLength = 256, sequenceSize = 16384;
    float rate = (float) sampleRate;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Options_Option> optionsWithoutMaxBlock;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    LV2_Feature optionsWithoutMaxBlockFeature {};
    std::vector<const LV2_Feature*> featureList;
    std::vector<LilvNode*> nodes;
};

// Connects every port of an instance to the given buffers, in the bundle's port order, then
// activates it.
void connectPortsAndActivate (LilvInstance* instance, std::vector<float> (&audioIn)[2], std::vector<float> (&audioOut)[2],
                              std::vector<uint64_t>& inSequence, std::vector<uint64_t>& outSequence,
                              float& latency, float& freeWheeling, float& enabled);

// One plug-in instance with every port connected to buffers of its own.
class Lv2Plugin
{
public:
    // Instantiated with the host's features or the given ones; blocks may be up to maxFrames long.
    explicit Lv2Plugin (Lv2Host& host, const LV2_Feature* const* features = nullptr, int maxFrames = Lv2Host::maxBlock);
    ~Lv2Plugin();

    bool isValid() const { return instance != nullptr; }

    // Runs one block: copies the input into the audio input ports, returns the outputs.
    void run (const float* left, const float* right, int numFrames, float* outLeft, float* outRight);
    // The same in two halves, around a lilv_instance_run of the caller's own.
    void prepareRun (const float* left, const float* right, int numFrames);
    void finishRun (int numFrames, float* outLeft, float* outRight);

    // Queues a patch:Set of "distance" for the next run.
    void sendDistance (float metres);
    // Sends the distance and runs one silent block of 64 frames, so the plug-in has taken it.
    void setDistance (float metres);

    // Queues a patch:Get for the next run: of one property or (null) of every one, about the
    // given subject or (null) about none named.
    void sendGet (const char* property, const char* subject = nullptr);

    // The patch:Set messages the last run wrote to the notify port, in order.
    struct Notification
    {
        std::string property;
        float value;
    };
    std::vector<Notification> notifications();

    // Room offered for the notify port's sequence, in bytes counted from the start of its buffer.
    uint32_t notifyRoom = atomBytes - sizeof (LV2_Atom);
    const void* notifyBuffer() const { return outSequence.data(); }

    const void* extensionData (const char* uri) const;

    // Connects the input sequence port to the caller's buffer, or (null) back to this one's own.
    void connectInput (void* buffer);

    LilvInstance* instance = nullptr;
    float enabled = 1.0f, freeWheeling = 0.0f, latency = -1.0f;

private:
    void clearInput();

    Lv2Host& host;
    std::vector<float> audioIn[2], audioOut[2];
    static constexpr uint32_t atomBytes = 16384;
    std::vector<uint64_t> inSequence, outSequence;   // 64-bit words keep atoms aligned
};
