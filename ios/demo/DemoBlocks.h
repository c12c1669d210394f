#pragma once
// The demo application's bytecode blocks: its document class, found by the record
// identifier of the script-block stub in its movie once registered. Call
// `registerDemoBlocks` once, before any core exists.

namespace demo {

void registerDemoBlocks();

}  // namespace demo
