// What a host reads from the bundle's Turtle files, read back through lilv.

#include "DirectProcessor.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <set>
#include <string>

namespace
{

// Every query below is about this subject or URIs built from it.
const std::string pluginUri = JucePlugin_LV2URI;
// Well-known RDF, RDFS and DOAP namespace URIs, spelled out here because the LV2 headers included
// do not define them.
constexpr auto rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr auto rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr auto rdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";
constexpr auto doap = "http://usefulinc.com/ns/doap#";
constexpr auto midiEvent = "http://lv2plug.in/ns/ext/midi#MidiEvent";
// LV2_CORE_PREFIX is a string literal, so these join at compile time.
constexpr auto coreEnabled = LV2_CORE_PREFIX "enabled";
constexpr auto coreParameter = LV2_CORE_PREFIX "Parameter";

class Lv2DescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test before its body when the bundle does not describe the
        // plug-in.
        ASSERT_NE (host.plugin, nullptr) << "no plug-in " << pluginUri << " in " << PELLORAN_LV2_BUNDLE;
        // Loads the data files describing the plug-in, beyond the manifest, so the raw world
        // queries below see their triples.
        lilv_world_load_resource (host.world, lilv_plugin_get_uri (host.plugin));   // dsp.ttl
    }

    LilvNode* node (const std::string& uri) { return host.uri (uri.c_str()); }

    // True only when the exact triple is among the loaded data.
    bool holds (const std::string& subject, const std::string& predicate, const std::string& object)
    {
        return lilv_world_ask (host.world, node (subject), node (predicate), node (object));
    }

    // Every object of (subject, predicate) as text: URIs, strings and numbers alike.
    std::set<std::string> objects (const LilvNode* subject, const std::string& predicate)
    {
        std::set<std::string> result;
        // A null object makes lilv match any object; the set drops duplicates and orders the
        // texts.
        auto* found = lilv_world_find_nodes (host.world, subject, node (predicate), nullptr);
        LILV_FOREACH (nodes, i, found)
            result.insert (lilv_node_as_string (lilv_nodes_get (found, i)));
        lilv_nodes_free (found);
        return result;
    }

    // The same with the subject given as URI text.
    std::set<std::string> objects (const std::string& subject, const std::string& predicate)
    {
        return objects (node (subject), predicate);
    }

    // Expects exactly one object: none fails and returns an empty string, several fail and return
    // the lexically first.
    std::string only (const LilvNode* subject, const std::string& predicate)
    {
        const auto all = objects (subject, predicate);
        EXPECT_EQ (all.size(), 1u) << predicate;
        return all.empty() ? std::string() : *all.begin();
    }

    // Only for nodes that are URIs; it reads without freeing, so the caller keeps ownership of
    // nodes.
    static std::set<std::string> uris (const LilvNodes* nodes)
    {
        std::set<std::string> result;
        LILV_FOREACH (nodes, i, nodes)
            result.insert (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
        return result;
    }

    // Supplies the lilv world, the plug-in and the URI nodes used by every query.
    Lv2Host host;
};

TEST_F (Lv2DescriptionTest, IdentifiesTheProduct)
{
    // The URI lilv found must be the compiled-in one.
    EXPECT_EQ (lilv_node_as_uri (lilv_plugin_get_uri (host.plugin)), pluginUri);
    EXPECT_TRUE (holds (pluginUri, rdfType, LV2_CORE__Plugin));
    // Described as a plain lv2:Plugin and not as an instrument.
    EXPECT_FALSE (holds (pluginUri, rdfType, LV2_CORE__InstrumentPlugin));
    EXPECT_EQ (objects (pluginUri, std::string (doap) + "name"), std::set<std::string> { "Pelloran" });
    EXPECT_EQ (objects (pluginUri, std::string (doap) + "description"),
               std::set<std::string> { "The track from across the street. One knob: how far away." });
    EXPECT_EQ (objects (pluginUri, LV2_CORE__minorVersion), std::set<std::string> { "1" });
    EXPECT_EQ (objects (pluginUri, LV2_CORE__microVersion), std::set<std::string> { "0" });

    auto* name = lilv_plugin_get_author_name (host.plugin);
    auto* homepage = lilv_plugin_get_author_homepage (host.plugin);
    ASSERT_NE (name, nullptr);
    ASSERT_NE (homepage, nullptr);
    EXPECT_STREQ (lilv_node_as_string (name), "Quorvel");
    // The plug-in URI must be the author's homepage with the bundle's path appended.
    EXPECT_EQ (pluginUri, std::string (lilv_node_as_uri (homepage)) + "/lv2/pelloran");
    lilv_node_free (name);
    lilv_node_free (homepage);

    // Exactly one doap:release, whose single doap:revision is then read through only().
    auto* releases = lilv_world_find_nodes (host.world, lilv_plugin_get_uri (host.plugin), node (std::string (doap) + "release"), nullptr);
    ASSERT_EQ (lilv_nodes_size (releases), 1u);
    EXPECT_EQ (only (lilv_nodes_get (releases, lilv_nodes_begin (releases)), std::string (doap) + "revision"), "0.1.0");
    lilv_nodes_free (releases);
}

TEST_F (Lv2DescriptionTest, AsksForExactlyWhatItNeeds)
{
    auto* required = lilv_plugin_get_required_features (host.plugin);
    // Whole sets are compared, so an extra or a missing required feature fails alike.
    EXPECT_EQ (uris (required), (std::set<std::string> { LV2_URID__map, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength }));
    lilv_nodes_free (required);

    auto* optional = lilv_plugin_get_optional_features (host.plugin);
    EXPECT_EQ (uris (optional), std::set<std::string> { LV2_CORE__hardRTCapable });
    lilv_nodes_free (optional);

    // Extension data the description declares; only the state interface is expected.
    auto* extensions = lilv_plugin_get_extension_data (host.plugin);
    EXPECT_EQ (uris (extensions), std::set<std::string> { LV2_STATE__interface });
    lilv_nodes_free (extensions);

    // The only option the plug-in declares it reads is the maximum block length.
    EXPECT_EQ (objects (pluginUri, LV2_OPTIONS__supportedOption), std::set<std::string> { LV2_BUF_SIZE__maxBlockLength });
}

TEST_F (Lv2DescriptionTest, PortsInIndexOrder)
{
    struct Port
    {
        const char* symbol;
        const char* name;
        std::set<std::string> classes;
    };

    // Listed in port index order; the index is the position in this array.
    const Port expected[] {
        { "audio_in_1", "Audio In 1", { LV2_CORE__InputPort, LV2_CORE__AudioPort } },
        { "audio_in_2", "Audio In 2", { LV2_CORE__InputPort, LV2_CORE__AudioPort } },
        { "audio_out_1", "Audio Out 1", { LV2_CORE__OutputPort, LV2_CORE__AudioPort } },
        { "audio_out_2", "Audio Out 2", { LV2_CORE__OutputPort, LV2_CORE__AudioPort } },
        { "in", "In", { LV2_CORE__InputPort, LV2_ATOM__AtomPort } },
        { "out", "Out", { LV2_CORE__OutputPort, LV2_ATOM__AtomPort } },
        { "latency", "Latency", { LV2_CORE__OutputPort, LV2_CORE__ControlPort } },
        { "freeWheeling", "Free Wheeling", { LV2_CORE__InputPort, LV2_CORE__ControlPort } },
        { "enabled", "Enabled", { LV2_CORE__InputPort, LV2_CORE__ControlPort } },
    };

    // Equal counts mean no port beyond those listed can exist.
    ASSERT_EQ (lilv_plugin_get_num_ports (host.plugin), std::size (expected));

    for (uint32_t index = 0; index < std::size (expected); ++index)
    {
        SCOPED_TRACE (expected[index].symbol);
        const auto* port = lilv_plugin_get_port_by_index (host.plugin, index);
        // Port symbols are the stable names hosts use to save and connect ports.
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (host.plugin, port)), expected[index].symbol);
        auto* name = lilv_port_get_name (host.plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), expected[index].name);
        lilv_node_free (name);
        // Each port's full class set must match, so a port typed both input and output fails.
        EXPECT_EQ (uris (lilv_port_get_classes (host.plugin, port)), expected[index].classes);
    }

    // Audio ports belong to the main groups, named after the buses.
    for (uint32_t index = 0; index < 4; ++index)
    {
        auto* group = lilv_port_get (host.plugin, lilv_plugin_get_port_by_index (host.plugin, index), node (LV2_PORT_GROUPS__group));
        ASSERT_NE (group, nullptr);
        const auto mainGroup = index < 2 ? LV2_PORT_GROUPS__mainInput : LV2_PORT_GROUPS__mainOutput;
        // The plug-in's mainInput or mainOutput must be exactly this port's group, so both ports
        // of a direction share one group.
        EXPECT_EQ (objects (pluginUri, mainGroup), std::set<std::string> { lilv_node_as_uri (group) });
        // The group's lv2:name must be the bus name.
        EXPECT_EQ (only (group, LV2_CORE__name), index < 2 ? "Input" : "Output");
        lilv_node_free (group);
    }
}

TEST_F (Lv2DescriptionTest, AtomAndControlPortDetails)
{
    // Reads every value of one property of the port with the given symbol, as text.
    const auto portValues = [this] (const char* symbol, const std::string& predicate)
    {
        auto* symbolNode = lilv_new_string (host.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (host.plugin, symbolNode);
        lilv_node_free (symbolNode);
        std::set<std::string> result;
        auto* values = lilv_port_get_value (host.plugin, port, node (predicate));
        LILV_FOREACH (nodes, i, values)
            result.insert (lilv_node_as_string (lilv_nodes_get (values, i)));
        lilv_nodes_free (values);
        return result;
    };

    const std::set<std::string> control { LV2_CORE__control };
    const std::set<std::string> minimum { "8264" };   // 8192 plus 72 for the one parameter

    EXPECT_EQ (portValues ("in", LV2_RESIZE_PORT__minimumSize), minimum);
    EXPECT_EQ (portValues ("in", LV2_ATOM__bufferType), std::set<std::string> { LV2_ATOM__Sequence });
    EXPECT_EQ (portValues ("in", LV2_ATOM__supports), (std::set<std::string> { LV2_PATCH__Message, LV2_TIME__Position }));
    // The control designation marks this atom port as the one hosts send parameter messages to.
    EXPECT_EQ (portValues ("in", LV2_CORE__designation), control);
    EXPECT_EQ (portValues ("out", LV2_RESIZE_PORT__minimumSize), minimum);
    EXPECT_EQ (portValues ("out", LV2_ATOM__supports), std::set<std::string> { LV2_PATCH__Message });
    EXPECT_EQ (portValues ("out", LV2_CORE__designation), control);
    // The input port must not accept MIDI events.
    EXPECT_EQ (portValues ("in", LV2_ATOM__supports).count (midiEvent), 0u);

    EXPECT_EQ (portValues ("latency", LV2_CORE__designation), std::set<std::string> { LV2_CORE__latency });
    // Counted rather than compared, so other port properties are allowed besides the one checked.
    EXPECT_EQ (portValues ("latency", LV2_CORE__portProperty).count (LV2_CORE__reportsLatency), 1u);

    EXPECT_EQ (portValues ("freeWheeling", LV2_CORE__designation), std::set<std::string> { LV2_CORE__freeWheeling });
    // lilv gives a literal's lexical form, so the Turtle must write the default exactly as "0.0".
    EXPECT_EQ (portValues ("freeWheeling", LV2_CORE__default), std::set<std::string> { "0.0" });
    EXPECT_EQ (portValues ("freeWheeling", LV2_CORE__portProperty).count (LV2_CORE__toggled), 1u);

    EXPECT_EQ (portValues ("enabled", LV2_CORE__designation), std::set<std::string> { coreEnabled });
    EXPECT_EQ (portValues ("enabled", LV2_CORE__default), std::set<std::string> { "1.0" });
    EXPECT_EQ (portValues ("enabled", LV2_CORE__portProperty).count (LV2_CORE__toggled), 1u);
}

TEST_F (Lv2DescriptionTest, DistanceIsAPatchParameter)
{
    const auto parameter = pluginUri + ":distance";
    // Distance is a patch parameter and not a control port, set and read through patch messages on
    // the atom ports.
    EXPECT_TRUE (holds (parameter, rdfType, coreParameter));
    EXPECT_EQ (objects (parameter, rdfsLabel), std::set<std::string> { "Distance" });
    EXPECT_EQ (objects (parameter, rdfsRange), std::set<std::string> { LV2_ATOM__Float });
    // The same single parameter is both writable and readable.
    EXPECT_EQ (objects (pluginUri, LV2_PATCH__writable), std::set<std::string> { parameter });
    EXPECT_EQ (objects (pluginUri, LV2_PATCH__readable), std::set<std::string> { parameter });

    const auto number = [this, &parameter] (const char* predicate)
    {
        auto* value = lilv_world_get (host.world, node (parameter), node (predicate), nullptr);
        const auto result = value != nullptr ? lilv_node_as_float (value) : -1.0f;
        lilv_node_free (value);
        return result;
    };

    // The range in metres must match the processor's.
    EXPECT_EQ (number (LV2_CORE__minimum), 8.0f);
    EXPECT_EQ (number (LV2_CORE__maximum), 80.0f);

    // The default is the normalised default mapped back to metres, written to six digits.
    juce::ScopedJuceInitialiser_GUI juce;
    // Builds the processor in-process to read the default it actually uses.
    DirectProcessor direct;
    const auto& distance = direct.distance();
    EXPECT_NEAR (number (LV2_CORE__default), distance.convertFrom0to1 (distance.getDefaultValue()), 1.0e-5f);
}

TEST_F (Lv2DescriptionTest, OnePresetThatRestoresProgramZero)
{
    // Presets related to the plug-in; exactly one is expected.
    auto* presets = lilv_plugin_get_related (host.plugin, node (LV2_PRESETS__Preset));
    EXPECT_EQ (uris (presets), std::set<std::string> { pluginUri + ":preset1" });
    lilv_nodes_free (presets);

    const auto preset = pluginUri + ":preset1";
    // The preset must apply to this plug-in.
    EXPECT_EQ (objects (preset, LV2_CORE__appliesTo), std::set<std::string> { pluginUri });
    EXPECT_EQ (objects (preset, rdfsLabel), std::set<std::string> { "" });

    // The preset's state node, whose Program property must select program zero.
    auto* state = lilv_world_get (host.world, node (preset), node (LV2_STATE__state), nullptr);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (objects (state, pluginUri + ":Program"), std::set<std::string> { "0" });
    lilv_node_free (state);
}

TEST_F (Lv2DescriptionTest, X11UiThatResizesAndTakesScaleAndRate)
{
    auto* uis = lilv_plugin_get_uis (host.plugin);
    // Exactly one UI, read as the first of the collection.
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    const auto uiUri = pluginUri + ":UI";
    EXPECT_EQ (lilv_node_as_uri (lilv_ui_get_uri (ui)), uiUri);
    EXPECT_TRUE (lilv_ui_is_a (ui, node (LV2_UI__X11UI)));
    EXPECT_EQ (objects (pluginUri, LV2_UI__ui), std::set<std::string> { uiUri });

    const std::string binary = lilv_node_as_uri (lilv_ui_get_binary_uri (ui));
    // The UI lives in the same binary as the DSP code.
    EXPECT_EQ (binary, lilv_node_as_uri (lilv_plugin_get_library_uri (host.plugin)));
    lilv_uis_free (uis);

    // SetUp loaded only the plug-in's own data; the UI's features and options are read after
    // loading the UI resource.
    lilv_world_load_resource (host.world, node (uiUri));
    EXPECT_EQ (objects (uiUri, LV2_CORE__optionalFeature).count (LV2_UI__resize), 1u);
    // Declares resizing by the host and does not forbid resizing by the user.
    EXPECT_EQ (objects (uiUri, LV2_CORE__optionalFeature).count (LV2_UI__noUserResize), 0u);
    EXPECT_EQ (objects (uiUri, LV2_OPTIONS__supportedOption), (std::set<std::string> { LV2_UI__scaleFactor, LV2_PARAMETERS__sampleRate }));

    const auto required = objects (uiUri, LV2_CORE__requiredFeature);
    // Counted one by one, so required features beyond these three are not rejected here.
    for (const auto* feature : { LV2_UI__parent, LV2_URID__map, LV2_INSTANCE_ACCESS_URI })
        EXPECT_EQ (required.count (feature), 1u) << feature;
}

} // namespace
