#pragma once
// Transactions group layer changes. Layers here never animate and apply every change at
// once (`CALayer`), so a transaction keeps only its nesting and its settings: each
// thread has a stack of open transactions, `begin` pushes one that starts with the
// settings of the one around it, `commit` pops the innermost (and does nothing with no
// transaction open), and a setting read outside every transaction is the default.

namespace host {

class CATransaction {
public:
    static void begin();
    static void commit();
    // Commits the implicit transaction of the thread's run-loop pass; there is none here.
    static void flush();

    // Whether property changes skip their implicit animations (false by default).
    static bool disableActions();
    static void setDisableActions(bool disable);
    // Transactions open on the calling thread.
    static int nestingDepth();
};

}  // namespace host
