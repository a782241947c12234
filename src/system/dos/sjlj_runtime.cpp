// The exception runtime of KESTRN.EXE: the setjmp-longjmp way that the compiler
// builds with -fsjlj-exceptions, for the program's one kind of exception.
//
// Each function with a landing pad registers a context of its own on entry and
// takes it back on return; the context records which call is under way (its
// call-site number), the function's exception table and the buffer that leads
// back into it. A throw looks for a catching context first, so that a throw
// nobody catches ends the program at once; then it goes down the list, and
// every context whose call has a cleanup or a catch for the thrown type gets
// control back through its buffer, with the exception and the chosen entry of
// its table. Destructors run as in any C++ build, since the compiler's own
// landing pads run them.
#include <cstddef>
#include <cstdint>

#include "system/dos/dos_calls.h"

namespace {

// Error 51, "internal error", reported as the program reports an untrapped error.
constexpr std::uint8_t kInternalError = 51;

// As the compiler lays it out (LLVM's SjLjEHPrepare, GCC's unwind-sjlj.c).
struct FunctionContext {
  FunctionContext* previous;
  int call_site;  // -1: nothing to do here, 0: end the program, n: entry n of the table
  std::uintptr_t data[4];  // on landing: the exception and the chosen action
  void* personality;
  const std::uint8_t* exception_table;
  void* jump_buffer[5];  // frame pointer, landing address, stack pointer
};

// What precedes every thrown object.
struct ExceptionHeader {
  const void* type;  // the thrown type's type information
  void (*destroy)(void*);
  int handlers;      // catch clauses now holding it
  bool rethrown;
  ExceptionHeader* next_caught;
};

FunctionContext* top_context = nullptr;
ExceptionHeader* caught = nullptr;  // the innermost caught exception first

void* ObjectOf(ExceptionHeader* header) { return header + 1; }
ExceptionHeader* HeaderOf(void* object) { return static_cast<ExceptionHeader*>(object) - 1; }

// The bits of a LEB128 number, with how many there are and the last byte,
// which a signed one extends from.
std::uintptr_t ReadLeb128Bits(const std::uint8_t*& p, unsigned& shift, std::uint8_t& last) {
  std::uintptr_t value = 0;
  shift = 0;
  do {
    last = *p++;
    value |= static_cast<std::uintptr_t>(last & 0x7F) << shift;
    shift += 7;
  } while (last & 0x80);
  return value;
}

std::uintptr_t ReadUleb128(const std::uint8_t*& p) {
  unsigned shift;
  std::uint8_t last;
  return ReadLeb128Bits(p, shift, last);
}

std::intptr_t ReadSleb128(const std::uint8_t*& p) {
  unsigned shift;
  std::uint8_t last;
  std::uintptr_t value = ReadLeb128Bits(p, shift, last);
  if (shift < 32 && (last & 0x40)) value |= ~std::uintptr_t{0} << shift;
  return static_cast<std::intptr_t>(value);
}

constexpr std::uint8_t kOmitted = 0xFF;

// Reads a pointer of the table's type encoding: the compiler writes absolute
// 4-byte ones for code without position independence.
const void* ReadEncodedPointer(const std::uint8_t*& p, std::uint8_t encoding) {
  if ((encoding & 0x0F) != 0x00 && (encoding & 0x0F) != 0x03 && (encoding & 0x0F) != 0x0B) {
    kestrion::EndOnRuntimeFailure(kInternalError);
  }
  std::uintptr_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uintptr_t>(p[i]) << (8 * i);
  p += 4;
  return reinterpret_cast<const void*>(value);
}

enum class Action { kNone, kCleanup, kCatch, kTerminate };

struct Decision {
  Action action = Action::kNone;
  std::uintptr_t landing_pad = 0;  // the call-site value that the landing dispatches on
  std::intptr_t selector = 0;
};

// What the context's function does with the exception at the call under way.
Decision Decide(const FunctionContext* context, const ExceptionHeader* exception) {
  Decision decision;
  if (context->call_site < 0 || context->exception_table == nullptr) return decision;
  if (context->call_site == 0) {
    decision.action = Action::kTerminate;
    return decision;
  }
  const std::uint8_t* p = context->exception_table;
  std::uint8_t landing_start_encoding = *p++;
  if (landing_start_encoding != kOmitted) ReadEncodedPointer(p, landing_start_encoding);
  std::uint8_t type_encoding = *p++;
  const std::uint8_t* type_table = nullptr;
  if (type_encoding != kOmitted) {
    std::uintptr_t offset = ReadUleb128(p);
    type_table = p + offset;
  }
  ++p;  // the call-site encoding: uleb128 for this scheme
  std::uintptr_t call_site_length = ReadUleb128(p);
  const std::uint8_t* action_table = p + call_site_length;

  std::uintptr_t landing_pad = 0;
  std::uintptr_t action = 0;
  for (int index = context->call_site; index > 0; --index) {
    landing_pad = ReadUleb128(p);
    action = ReadUleb128(p);
  }
  decision.landing_pad = landing_pad;
  if (action == 0) {
    decision.action = Action::kCleanup;
    return decision;
  }
  const std::uint8_t* record = action_table + action - 1;
  bool cleanup = false;
  for (;;) {
    std::intptr_t filter = ReadSleb128(record);
    const std::uint8_t* displacement_at = record;
    std::intptr_t displacement = ReadSleb128(record);
    if (filter == 0) {
      cleanup = true;
    } else if (filter > 0 && type_table != nullptr) {
      const std::uint8_t* entry = type_table - 4 * filter;
      const void* type = ReadEncodedPointer(entry, type_encoding);
      // A catch of everything, or of the thrown type itself: one image, so one
      // type information object per type.
      if (type == nullptr || type == exception->type) {
        decision.action = Action::kCatch;
        decision.selector = filter;
        return decision;
      }
    }
    // Dynamic exception lists (negative filters) do not occur in C++20 code.
    if (displacement == 0) break;
    record = displacement_at + displacement;
  }
  if (cleanup) decision.action = Action::kCleanup;
  return decision;
}

[[noreturn]] void Land(FunctionContext* context, ExceptionHeader* exception,
                       const Decision& decision) {
  context->call_site = static_cast<int>(decision.landing_pad);
  context->data[0] = reinterpret_cast<std::uintptr_t>(exception);
  context->data[1] = static_cast<std::uintptr_t>(decision.selector);
  top_context = context;
  __builtin_longjmp(context->jump_buffer, 1);
}

// Phase two: the first context with something to do gets control.
[[noreturn]] void Unwind(ExceptionHeader* exception) {
  for (FunctionContext* context = top_context; context != nullptr; context = context->previous) {
    Decision decision = Decide(context, exception);
    if (decision.action == Action::kTerminate) break;
    if (decision.action != Action::kNone) Land(context, exception, decision);
  }
  kestrion::EndOnRuntimeFailure(kInternalError);
}

[[noreturn]] void Raise(ExceptionHeader* exception) {
  // Phase one: nothing is undone for an exception that no one catches.
  bool caught_somewhere = false;
  for (FunctionContext* context = top_context; context != nullptr && !caught_somewhere;
       context = context->previous) {
    Decision decision = Decide(context, exception);
    if (decision.action == Action::kTerminate) break;
    caught_somewhere = decision.action == Action::kCatch;
  }
  if (!caught_somewhere) kestrion::EndOnRuntimeFailure(kInternalError);
  Unwind(exception);
}

}  // namespace

extern "C" {

KESTRION_STACK_ARGUMENTS void _Unwind_SjLj_Register(FunctionContext* context) {
  context->previous = top_context;
  top_context = context;
}

KESTRION_STACK_ARGUMENTS void _Unwind_SjLj_Unregister(FunctionContext* context) {
  top_context = context->previous;
}

// The end of a cleanup: the function that ran it marked its call "nothing to
// do" (-1) first, so the search goes on below it.
KESTRION_STACK_ARGUMENTS void _Unwind_SjLj_Resume(ExceptionHeader* exception) {
  Unwind(exception);
}

// Never called: the contexts name it, and Decide reads their tables itself.
KESTRION_STACK_ARGUMENTS int __gxx_personality_sj0() { return 0; }

KESTRION_STACK_ARGUMENTS void* __cxa_allocate_exception(std::size_t size) {
  auto* header = static_cast<ExceptionHeader*>(operator new(sizeof(ExceptionHeader) + size));
  *header = ExceptionHeader{};
  return ObjectOf(header);
}

KESTRION_STACK_ARGUMENTS void __cxa_free_exception(void* object) { operator delete(HeaderOf(object)); }

[[noreturn]] KESTRION_STACK_ARGUMENTS void __cxa_throw(void* object, void* type,
                                                       void (*destroy)(void*)) {
  ExceptionHeader* header = HeaderOf(object);
  header->type = type;
  header->destroy = destroy;
  Raise(header);
}

KESTRION_STACK_ARGUMENTS void* __cxa_begin_catch(ExceptionHeader* exception) {
  if (exception->handlers++ == 0) {
    exception->next_caught = caught;
    caught = exception;
  }
  exception->rethrown = false;
  return ObjectOf(exception);
}

KESTRION_STACK_ARGUMENTS void __cxa_end_catch() {
  ExceptionHeader* exception = caught;
  if (exception == nullptr || --exception->handlers > 0) return;
  caught = exception->next_caught;
  // A rethrown exception lives on in flight.
  if (exception->rethrown) return;
  if (exception->destroy != nullptr) exception->destroy(ObjectOf(exception));
  operator delete(exception);
}

[[noreturn]] KESTRION_STACK_ARGUMENTS void __cxa_rethrow() {
  ExceptionHeader* exception = caught;
  if (exception == nullptr) kestrion::EndOnRuntimeFailure(kInternalError);
  exception->rethrown = true;
  Raise(exception);
}

// The type information of the thrown class points into this table; it is only
// ever compared, never called.
extern __attribute__((used)) const void* const kestrion_class_type_info_vtable[4] __asm__(
    "_ZTVN10__cxxabiv117__class_type_infoE") = {nullptr, nullptr, nullptr, nullptr};

}  // extern "C"

namespace std {
void terminate() noexcept { kestrion::EndOnRuntimeFailure(kInternalError); }
}  // namespace std
