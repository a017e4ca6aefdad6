// Input sequences whose sizes do not hold together: nothing past the sequence's declared size is
// read, by the plug-in or by JUCE's client, and a malformed event ends what is read of it.

#include "Lv2Host.h"
#include "Lv2SequenceBytes.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>

#include <functional>
#include <vector>

TEST (Lv2Sequence, NothingPastADeclaredSizeIsRead)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);

    using Bytes = Lv2SequenceBytes;
    const std::string distance = std::string (JucePlugin_LV2URI) + ":distance";
    // Each case appends one malformed event, built through the chained writers of Bytes, after the
    // loop's well-formed patch:Get. The last two cases then append a well-formed patch:Set of 60
    // m, and that Set must not be taken.
    const struct
    {
        const char* what;
        std::function<void (Bytes&)> malformed;   // written after a well-formed patch:Get
    } cases[] = {
        { "an event whose body runs past the sequence",
          [] (Bytes& b) { b.eventHeader (1000, LV2_ATOM__Object); } },
        { "an event of body size 0xFFFFFFF8",
          [] (Bytes& b) { b.eventHeader (0xFFFFFFF8u, LV2_ATOM__Object); } },
        { "a patch:Get of body size 0",
          [] (Bytes& b) { b.eventHeader (0, LV2_ATOM__Object); } },
        { "a patch:property URID of size 0",
          [] (Bytes& b) { b.eventHeader (24, LV2_ATOM__Object).word (0).urid (LV2_PATCH__Get).urid (LV2_PATCH__property).word (0).atom (0, LV2_ATOM__URID); } },
        { "a patch:subject URID of size 0",
          [] (Bytes& b) { b.eventHeader (24, LV2_ATOM__Object).word (0).urid (LV2_PATCH__Get).urid (LV2_PATCH__subject).word (0).atom (0, LV2_ATOM__URID); } },
        { "a patch:Get shorter than its property",
          [] (Bytes& b) { b.eventHeader (16, LV2_ATOM__Object).word (0).urid (LV2_PATCH__Get).urid (LV2_PATCH__property).word (0); } },
        // Read by JUCE's client alone.
        { "a patch:Set shorter than its value",
          [] (Bytes& b)
          {
              // Three calls build one event: the object head, a patch:property key with its URID
              // value, and then the patch:value key. The declared body of 40 ends before any value
              // that key would introduce.
              b.eventHeader (40, LV2_ATOM__Object).word (0).urid (LV2_PATCH__Set);
              b.urid (LV2_PATCH__property).word (0).atom (4, LV2_ATOM__URID).urid (b.distance).word (0);
              b.urid (LV2_PATCH__value).word (0);
          } },
        { "a patch:Set whose property runs into a patch:Set after it",
          [] (Bytes& b) { b.eventHeader (16, LV2_ATOM__Object).word (0).urid (LV2_PATCH__Set).urid (LV2_PATCH__property).word (0).set (60.0f); } },
        { "a patch:Set of 60 m after a malformed event",
          [] (Bytes& b) { b.eventHeader (0, LV2_ATOM__Blank).set (60.0f); } },
    };

    std::vector<float> in (64), out (64);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh instance for each case, so a Set taken in one case cannot show up in the next
        // case's answers.
        Lv2Plugin plugin (host);
        ASSERT_TRUE (plugin.isValid());

        Bytes bytes (host);
        bytes.get();
        c.malformed (bytes);
        GuardedBytes buffer (bytes.sequence());
        ASSERT_NE (buffer.data(), nullptr);
        plugin.connectInput (buffer.data());
        // One 64-sample run reads the whole input sequence. The in buffer serves as both input
        // channels, and out serves as both outputs.
        plugin.run (in.data(), in.data(), 64, out.data(), out.data());

        // The Get before the malformed event is answered, and nothing after it is taken.
        auto said = plugin.notifications();
        ASSERT_EQ (said.size(), 1u);
        EXPECT_EQ (said[0].property, distance);
        // 16 m is what an untouched instance reports, so this answer also shows that no event
        // before the Get changed the distance.
        EXPECT_EQ (said[0].value, 16.0f);

        // With the sequence port disconnected, a Get sent by the test itself must still be
        // answered, and still with 16. This shows the instance still works, and that the patch:Set
        // of 60 m placed after the malformed event was never applied.
        plugin.connectInput (nullptr);
        plugin.sendGet (distance.c_str());
        plugin.run (in.data(), in.data(), 64, out.data(), out.data());
        said = plugin.notifications();
        ASSERT_EQ (said.size(), 1u);
        EXPECT_EQ (said[0].value, 16.0f);
    }

    // Well-formed, the same events are all read.
    Lv2Plugin plugin (host);
    Bytes bytes (host);
    // A Set and then a Get in one sequence: the answer must reflect the 60 m set just before it,
    // within the tolerance of a float round trip.
    bytes.set (60.0f).get();
    GuardedBytes buffer (bytes.sequence());
    plugin.connectInput (buffer.data());
    plugin.run (in.data(), in.data(), 64, out.data(), out.data());
    const auto said = plugin.notifications();
    ASSERT_EQ (said.size(), 1u);
    EXPECT_NEAR (said[0].value, 60.0f, 1.0e-4f);
}
