#include "engine/Ttemplatemanager.h"

#include "engine/TMemIniFile.h"
#include "platform/shell/DataFolder.h"
#include "platform/shell/ProgramFolder.h"

#include <QFileInfo>

namespace {

const QString kTemplate = QStringLiteral("TEMPLATE");
const QString kConfig = QStringLiteral("CONFIG");

} // namespace

THtmlTemplate::THtmlTemplate(const QString& path)
    : m_path(path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    m_folder = info.path() + u'/';
    const TMemIniFile ini(path);
    m_name = ini.ReadString(kTemplate, QStringLiteral("name"), QString());
    m_exe = ini.ReadString(kTemplate, QStringLiteral("exe"), QString());
    m_help = ini.ReadString(kTemplate, QStringLiteral("help"), QString());
    for (const QString& key : ini.ReadSection(kConfig)) {
        const QString setting = ini.ReadString(kConfig, key, QString());
        if (!setting.isEmpty())
            m_settings.append(setting);
    }
}

QString THtmlTemplate::GetExePath() const
{
    return shell::ResolveDataFile(m_folder, m_exe);
}

QString THtmlTemplate::GetHelpPath() const
{
    return shell::ResolveDataFile(m_folder, m_help);
}

void TTemplateManager::Load()
{
    m_templates.clear();
    const QString folder = shell::ProgramFolder() + QStringLiteral("/template");
    for (const QString& name : shell::ListDataFiles(folder, shell::HiddenFiles::Include)) {
        THtmlTemplate htmlTemplate(folder + u'/' + name);
        if (!htmlTemplate.GetName().isEmpty())
            m_templates.push_back(htmlTemplate);
    }
}
