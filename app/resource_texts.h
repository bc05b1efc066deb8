/* The program's own texts that Windows shows from the .exe files' version resources (Explorer's
   Properties, Task Scheduler). UTF-8, as #defines, because windres reads them; the .rc files say
   code_page(65001). The window's and the log's texts are in texts.h. */
#pragma once

#define NDAS_TEXT_COMPANY "Команда разработчиков ndas-restart"
#define NDAS_TEXT_WINDOW_DESCRIPTION "Перезагрузка NDAS в плеере"
#define NDAS_TEXT_CONSOLE_DESCRIPTION "Перезагрузка NDAS в плеерах из командной строки"
#define NDAS_TEXT_COPYRIGHT "© 2026 Команда разработчиков ndas-restart, лицензия MIT"
#define NDAS_TEXT_SHORTCUT "Перезагрузка NDAS"
