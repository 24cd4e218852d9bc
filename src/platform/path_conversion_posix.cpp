/*
 * Narrows a UTF-16 host path to UTF-8; `valid_` records whether conversion succeeded.
 */
#include "platform/path_conversion.h"

namespace quendral {

NarrowPath::NarrowPath(const HostPathChar* wide) {
  if (wide == nullptr) return;
  valid_ = Utf16ToUtf8(wide, text_);
}

}  // namespace quendral
