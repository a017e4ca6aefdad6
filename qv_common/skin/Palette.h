#pragma once

namespace qv::colours
{

// The kit palette. Inline so the whole program shares one instance of each.
inline const juce::Colour background { 0xff1f1d1b };
inline const juce::Colour panel      { 0xff2a2724 };
inline const juce::Colour outline    { 0xff4a453f };
inline const juce::Colour text       { 0xfff2e9dc };
inline const juce::Colour textDim    { 0xff9a918a };
inline const juce::Colour accent     { 0xffff7a3d };
inline const juce::Colour accentSoft { 0xff8a4a2a };
inline const juce::Colour good       { 0xff7ed07e };
inline const juce::Colour warn       { 0xffffc857 };

} // namespace qv::colours
