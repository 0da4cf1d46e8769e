#include "app/window/translation.h"

#include <QCoreApplication>

namespace tessavin::app {

std::string inWindowLanguage(const Sentence& sentence) {
  return sentence.text([](std::string_view frame) {
    const std::string key(frame);
    return QCoreApplication::translate("tessavin::sentences", key.c_str()).toStdString();
  });
}

}  // namespace tessavin::app
