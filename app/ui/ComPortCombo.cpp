/*
 * Lets directly connected slots refill the list before it opens.
 */
#include "app/ui/ComPortCombo.h"

namespace quillon {

void CComPortCombo::showPopup() {
  emit aboutToShowPopup();
  QComboBox::showPopup();
}

}  // namespace quillon
