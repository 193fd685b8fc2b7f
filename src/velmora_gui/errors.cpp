/*
 * Fills the base exception's texts and cause.
 */
#include "velmora_gui/errors.h"

#include <utility>

namespace velmora_gui {

// Relies on member order: _what converts `message` before it is moved, and the fallback reads
// _message afterwards.
VelmoraError::VelmoraError(QString message, QString user_message, std::exception_ptr cause)
    : _what(message.toStdString()),
      _message(std::move(message)),
      _user_message(user_message.isEmpty() ? _message : std::move(user_message)),
      _cause(std::move(cause))
{
}

} // namespace velmora_gui
