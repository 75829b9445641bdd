// Driver code that must not compile: each case is a mistake the types catch at build time. With no
// case defined, the file compiles, so a failure below is the mistake's own and not a broken file.
#include "src/Library/Base/RegisterField.h"
#include "src/Library/Debug/Debug.h"

struct Control : Register<uint32_t, 0x00> {
  using Length = Field<3, 0>;
  using Done = Bit<16>;
};

uint32_t Misuse() {
#if defined(CONSTANT_TOO_WIDE)
  return Control::Length::Constant<0x10>();
#elif defined(FIELD_PAST_REGISTER)
  return RegisterField<uint8_t, 8, 1>::Mask;
#elif defined(HIGH_BELOW_LOW)
  return RegisterField<uint32_t, 3, 4>::Mask;
#elif defined(FORMAT_STRING_FOR_INTEGER)
  DebugPrint(DebugLevelError, "%a\n", 5u);
  return 0;
#else
  return Control::Length::Constant<0xF>() | Control::Done::Mask;
#endif
}
