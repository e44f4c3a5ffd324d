// Stopping a build: a stop request (SIGTERM, SIGINT, SIGHUP) sets a flag that the build's
// steps look at between documents and in their waits, and kills the converter at work on
// the build's document with its process group, so the stop is prompt. A reader that goes
// away (SIGPIPE) does not end the build. Called by run_indexer (builder.cpp) and by the
// steps of a build: the build lock's wait (index_folder.cpp), the document pipeline
// (document_pipeline.cpp), the page-document road (page_road.cpp) and the mail road.
#pragma once
#include <signal.h>
#include <sys/types.h>

namespace qm {

void install_signal_handlers();

// True once a stop was asked for.
bool stop_requested();
// The flag itself, for the mail road's loop (mail_build.h).
const volatile sig_atomic_t& stop_flag();

// The process group of the converter now at work on the build's document (0: none),
// killed by a stop.
void set_converter_group(pid_t group);

}  // namespace qm
