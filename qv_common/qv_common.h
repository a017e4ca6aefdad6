/*
  The maker's editor kit: art store and manifest, skin, palette, look-and-feel,
  glyph-strip text and the controls shared by Quorvel editors.

BEGIN_JUCE_MODULE_DECLARATION

 ID:                 qv_common
 vendor:             Quorvel
 version:            0.1.0
 name:               Quorvel editor kit
 description:        Art store, manifest, skin, palette, look-and-feel and controls of Quorvel editors.
 license:            Proprietary
 minimumCppStandard: 17
 dependencies:       juce_gui_basics juce_audio_processors
 linuxPackages:      libpng

END_JUCE_MODULE_DECLARATION
*/

#pragma once
#define QV_COMMON_H_INCLUDED

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <string>

#include "art/ArtSource.h"
#include "art/ArtManifest.h"
#include "art/ArtImage.h"
#include "skin/Skin.h"
#include "art/ArtStore.h"
#include "art/ArtStoreCache.h"
#include "skin/Rounding.h"
#include "skin/Palette.h"
#include "skin/LookAndFeel.h"
#include "skin/GlyphText.h"
#include "controls/ValueWindow.h"
#include "controls/Knob.h"
#include "controls/Readouts.h"
#include "controls/Selector.h"
#include "controls/ArtButton.h"
#include "controls/ButtonGroup.h"
#include "editor/EditorBase.h"
#include "editor/AboutPanel.h"
