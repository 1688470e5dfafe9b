#pragma once
// Which way a language of the language files reads. The files name their
// language by its numeric locale identifier, whose low ten bits are the
// primary language.

// True for the languages written right to left (Arabic, Hebrew, Persian, Urdu, ...).
bool LanguageReadsRightToLeft(int langID);
