#pragma once

// Street art built in memory: solid-colour layers on the shipped layout, so that pixel checks
// know exactly what each layer looks like and which resolution was drawn.

#include "../kit/KitTestSupport.h"

#include <map>
#include <string>

namespace streettest
{

const juce::Colour pageColour { 0xff406080 };
const juce::Colour cardColour1x { 0xffff0000 };
const juce::Colour cardColour2x { 0xff0000ff };
const juce::Colour tabColour { 0xff00ff00 };

inline std::map<std::string, std::string> shippedLayout()
{
    return {
        { "content",   "[0, 0, 720, 540]" },
        { "pelloran",  "[403, 190, 104, 167]" },
        { "tab",       "[461, 366, 131, 151]" },
        { "feet",      "[433.04, 347.07, 0, 0]" },
        { "railEnd",   "[422.13, 287.9, 0, 0]" },
        { "horizon",   "[0, 240.61, 0, 0]" },
        { "bob",       "[0, 1.5, 0, 0]" },
        { "vp",        "[405.35, 240.61, 0, 0]" },
        { "tabScale8", "[0, 0.6085, 0, 0]" },
        { "slitA",     "[455.25, 374.08, 0, 0]" },
        { "slitB",     "[518.25, 366.8, 0, 0]" },
        { "tabHit",    "[451.99, 360.5, 141.71, 158.12]" },
    };
}

inline std::string artJson (const std::map<std::string, std::string>& layout)
{
    std::string json = "{ \"layout\": {";
    const char* sep = " ";

    for (auto& [key, value] : layout)
    {
        json += sep + ("\"" + key + "\": ") + value;
        sep = ", ";
    }

    return json + " } }";
}

/** A resource table with the page, the card (1x red, 2x blue) and the tab, each optional. */
struct StreetArt
{
    std::map<std::string, std::string> layout = shippedLayout();
    bool withPanel = true, withCard = true, withTab = true;

    qv::ArtSource build()
    {
        table = {};
        table.addText ("art_json", artJson (layout));

        if (withCard)
        {
            table.addPng ("pelloran1x_png", kittest::solidImage (104, 167, cardColour1x));
            table.addPng ("pelloran2x_png", kittest::solidImage (208, 334, cardColour2x));
        }

        if (withPanel)
            table.addPng ("panel1x_png", kittest::solidImage (720, 540, pageColour));

        if (withTab)
            table.addPng ("tab1x_png", kittest::solidImage (131, 151, tabColour));

        return table.source();
    }

    kittest::ResourceTable table;
};

} // namespace streettest
