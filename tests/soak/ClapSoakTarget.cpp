// The CLAP plug-in through the test host: automation as parameter events at their sample, a
// new rate by deactivating and activating again, as CLAP hosts do.

#include "SoakTarget.h"

#include "ClapTestHost.h"

#include <cmath>

namespace soak
{
namespace
{
constexpr clap_id distanceId = 288459765;

class ClapSoakTarget : public SoakTarget
{
public:
    // An empty string means started; any other string is the message. The library is opened when
    // the target is built, so its failure is reported here. The plug-in is activated at maxBlock
    // frames at most.
    std::string start (double sampleRate) override
    {
        if (! library.isOpen())
            return "cannot load " PELLORAN_CLAP_FILE ": " + library.error;
        plugin = std::make_unique<clap_test::Plugin> (library, host, PELLORAN_CLAP_ID);
        if (! plugin->isValid())
            return "no instance";
        params = plugin->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        return plugin->activate (sampleRate, maxBlock) ? std::string() : "activation failed";
    }

    // before and after start at different values, so a get_value that writes nothing counts as a
    // change. After a deactivate and an activate at the new rate, both the distance and the whole
    // saved state must match what they were.
    std::string changeRate (double sampleRate) override
    {
        const auto stateBefore = plugin->saveState();
        double before = -1.0, after = -2.0;
        params->get_value (plugin->plugin, distanceId, &before);

        plugin->deactivate();
        if (! plugin->activate (sampleRate, maxBlock))
            return "activation at " + std::to_string (sampleRate) + " Hz failed";

        params->get_value (plugin->plugin, distanceId, &after);
        if (before != after || plugin->saveState() != stateBefore)
            return "the distance changed over a new activation";
        return {};
    }

    // A negative normalised value means no automation in this block; otherwise one parameter event
    // at offset. The output events are cleared after each block so they do not pile up.
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                  uint32_t frames, uint32_t offset, double normalised) override
    {
        events.clear();
        if (normalised >= 0.0)
            events.addParamValue (offset, distanceId, normalised);
        plugin->process ({ const_cast<float*> (inLeft), const_cast<float*> (inRight) }, { outLeft, outRight },
                         frames, &events, &out);
        out.events.clear();
    }

    void idle() override
    {
        host.pumpEventLoop (plugin->plugin, 0.001);
    }

private:
    // Declared before plugin, so the library and host outlive the instance when the target is
    // destroyed.
    clap_test::Library library { PELLORAN_CLAP_FILE };
    clap_test::Host host;
    std::unique_ptr<clap_test::Plugin> plugin;
    const clap_plugin_params_t* params = nullptr;
    clap_test::InputEvents events;
    clap_test::OutputEvents out;
};
} // namespace

std::unique_ptr<SoakTarget> makeClapTarget()
{
    return std::make_unique<ClapSoakTarget>();
}

} // namespace soak
