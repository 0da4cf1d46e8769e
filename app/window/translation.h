// Sentences in the language of the window: every frame looked up in the
// installed catalogues (context "tessavin::sentences"), English where none
// translates it.
#ifndef TESSAVIN_APP_WINDOW_TRANSLATION_H
#define TESSAVIN_APP_WINDOW_TRANSLATION_H

#include <string>

#include "connector/sentence.h"

namespace tessavin::app {

std::string inWindowLanguage(const Sentence& sentence);

}  // namespace tessavin::app

#endif
