// The plain mailbox as a kind of mail store (store_reader.h): any regular file that no
// more particular kind takes, read by mailbox_reader.h and decoded by
// mail/decode/message.h. Used by the source dispatcher's table (sources.cpp).
#pragma once
#include "mail/postbridge/store_reader.h"

namespace qm::mail {

extern const StoreKind kMailboxKind;

}  // namespace qm::mail
