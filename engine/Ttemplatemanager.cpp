/*
 * Reads one template's INI file: its name, program, help page and CONFIG values. The program and
 * help page are resolved inside the template's own folder, and Load fills the list from the data
 * folder.
 */
#include "engine/Ttemplatemanager.h"

#include "engine/DataFolderLoad.h"
#include "engine/TMemIniFile.h"
#include "platform/shell/DataFolder.h"

#include <QFileInfo>

namespace {

const QString kTemplate = QStringLiteral("TEMPLATE");
const QString kConfig = QStringLiteral("CONFIG");

} // namespace

THtmlTemplate::THtmlTemplate(const QString& path)
    : m_path(path)
{
    const QFileInfo info(path);
    // For a path that is not a file, the folder stays empty as well, so the program and help page
    // resolve against an empty folder.
    if (!info.isFile())
        return;
    m_folder = info.path() + u'/';
    const TMemIniFile ini(path);
    m_name = ini.ReadString(kTemplate, QStringLiteral("name"), QString());
    m_exe = ini.ReadString(kTemplate, QStringLiteral("exe"), QString());
    m_help = ini.ReadString(kTemplate, QStringLiteral("help"), QString());
    // Keeps each CONFIG key's value, not the key, in section order, and skips empty values.
    for (const QString& key : ini.ReadSection(kConfig)) {
        const QString setting = ini.ReadString(kConfig, key, QString());
        if (!setting.isEmpty())
            m_settings.append(setting);
    }
}

QString THtmlTemplate::GetExePath() const
{
    // Resolved against the folder of the template file.
    return shell::ResolveDataFile(m_folder, m_exe);
}

QString THtmlTemplate::GetHelpPath() const
{
    return shell::ResolveDataFile(m_folder, m_help);
}

void TTemplateManager::Load()
{
    // Every file is tried: the programs and help pages beside the templates have no name and drop out.
    LoadDataFolder(m_templates, QStringLiteral("template"), shell::HiddenFiles::Include);
}
