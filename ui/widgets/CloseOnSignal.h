#pragma once

class QWidget;

// SIGINT and SIGTERM close window as its close box would (its close handling removes what it leaves
// behind), once the database client has taken those signals over. A dialog or menu still open is
// closed first, so that no handler goes on after the window's close.
void CloseOnTerminationSignal(QWidget& window);
