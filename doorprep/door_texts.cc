/*
 * Builds the caller's banner, the SilverXpress refusal and the local SHARE line as ready CR LF
 * text, with colour sequences when `graphics` is set. The functions keep no state and send nothing
 * themselves; the order of the returned pieces is the order on the screen.
 */
#include "doorprep/door_texts.h"

namespace bront {

std::vector<std::string> BannerTexts(bool graphics) {
  std::vector<std::string> texts;
  if (graphics) {
    texts.push_back("\x1b[0;1;34m      ]-=(Brontel Blue Wave Utilities For TAG BBS Systems)=-[\r\n");
    texts.push_back("\x1b[0;1;33m                         Version 4.1");
    // Changes the colour for the address lines below, which carry no sequence of their own and are
    // shared by both forms.
    texts.push_back("\x1b[0;36m\r\n");
  } else {
    texts.push_back("      ]-=(Brontel Blue Wave Utilities For TAG BBS Systems)=-[\r\n");
    texts.push_back("                         Version 4.1\xE1\r\n");
    texts.push_back("\r\n");
  }
  texts.push_back("    Author......  Tobrenn\r\n");
  texts.push_back("    BBS Name....  Kelvarn\r\n");
  texts.push_back("    FIDO Address  " + std::string(kMakerAddress) + "\r\n");
  texts.push_back("    BBS Phone...  " + std::string(kMakerPhone) + "\r\n");
  texts.push_back(graphics ? "\x1b[0;32m\r\n" : "\r\n");
  return texts;
}

std::vector<std::string> SilverXpressTexts(bool graphics) {
  return {
      graphics ? "\x1b[0;1;33m\r\n" : "\r\n",
      "\f",
      "\r\n",
      "SilverXpress Error!\r\n",
      "\r\n",
      "Please DO NOT use this utility with SilverXpress!\r\n",
      "It is the only thing that I ask...\r\n",
      "\r\n",
      "Tobrenn\r\n",
  };
}

std::string ShareDetectedText(bool graphics) {
  return graphics ? "\x1b[0;1;37mShare Detected... File Sharing Mode Established\r\n"
                  : "Share Detected... File Sharing Mode Established\r\n";
}

}  // namespace bront
