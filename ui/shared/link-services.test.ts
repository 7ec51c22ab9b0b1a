import { describe, expect, it } from 'vitest';

import { addressWithoutScheme, isWebAddress, linkService, SERVICE_IDS, stripTitleSuffix } from './link-services';

const TYPICAL: [string, string, string][] = [
  ['https://docs.google.com/document/d/1aB/edit', 'gdocs', 'Documento Google'],
  ['https://docs.google.com/spreadsheets/d/1aB/edit#gid=0', 'gsheets', 'Planilha Google'],
  ['https://docs.google.com/presentation/d/1aB/edit', 'gslides', 'Apresentação Google'],
  ['https://docs.google.com/forms/d/e/1aB/viewform', 'gforms', 'Formulário Google'],
  ['https://drive.google.com/drive/folders/1aB', 'gdrive', 'Pasta do Google Drive'],
  ['https://drive.google.com/file/d/1aB/view', 'gdrive', 'Arquivo do Google Drive'],
  ['https://meet.google.com/abc-defg-hij', 'gmeet', 'Google Meet'],
  ['https://mail.google.com/mail/u/0/#inbox/FMfc', 'gmail', 'Gmail'],
  ['https://www.canva.com/design/DAF/edit', 'canva', 'Design do Canva'],
  ['https://canva.link/abc', 'canva', 'Design do Canva'],
  ['https://www.figma.com/design/Xy/Logo', 'figma', 'Arquivo do Figma'],
  ['https://br.pinterest.com/pin/123/', 'pinterest', 'Pinterest'],
  ['https://pin.it/3xYz', 'pinterest', 'Pinterest'],
  ['https://www.youtube.com/watch?v=abc', 'youtube', 'Vídeo do YouTube'],
  ['https://youtu.be/abc', 'youtube', 'Vídeo do YouTube'],
  ['https://www.notion.so/estudio/Briefing-123', 'notion', 'Página do Notion'],
  ['https://estudio.notion.site/Briefing-123', 'notion', 'Página do Notion'],
  ['https://github.com/org/repo/issues/4', 'github', 'GitHub'],
  ['https://trello.com/b/abc/cliente', 'trello', 'Quadro do Trello'],
  ['https://www.dropbox.com/scl/fi/abc/logo.ai', 'dropbox', 'Dropbox'],
  ['https://wetransfer.com/downloads/abc', 'wetransfer', 'WeTransfer'],
  ['https://we.tl/t-abc', 'wetransfer', 'WeTransfer'],
  ['https://www.behance.net/gallery/123/Identidade', 'behance', 'Projeto no Behance'],
  ['https://www.instagram.com/p/abc/', 'instagram', 'Instagram'],
  ['https://x.com/estudio/status/1', 'x', 'Post no X'],
  ['https://twitter.com/estudio/status/1', 'x', 'Post no X'],
  ['https://www.linkedin.com/in/alguem/', 'linkedin', 'LinkedIn'],
  ['https://miro.com/app/board/abc=/', 'miro', 'Quadro do Miro'],
  ['https://onedrive.live.com/?id=abc', 'onedrive', 'Arquivo do OneDrive'],
  ['https://1drv.ms/w/s!abc', 'onedrive', 'Arquivo do OneDrive'],
  ['https://estudio-my.sharepoint.com/:w:/g/abc', 'onedrive', 'Arquivo do OneDrive'],
  ['https://chatgpt.com/c/abc', 'chatgpt', 'Conversa do ChatGPT'],
  ['https://chat.openai.com/share/abc', 'chatgpt', 'Conversa do ChatGPT'],
  ['https://claude.ai/chat/abc', 'claude', 'Claude'],
];

describe('service of an address', () => {
  it.each(TYPICAL)('%s → %s', (url, id, kind) => expect(linkService(url)).toEqual({ id, kind }));

  it('every service has a typical address above', () => {
    const found = new Set(TYPICAL.map(([, id]) => id)).add('web');
    expect([...found].sort()).toEqual([...SERVICE_IDS].sort());
  });

  it.each<[string, string, string]>([
    ['a subdomain belongs to its service', 'https://gist.github.com/a/1', 'github'],
    ['a deeper subdomain too', 'https://a.b.figma.com/file/x', 'figma'],
    ['a name that merely ends the same does not', 'https://notfigma.com/file/x', 'web'],
    ['nor one that starts the same', 'https://figma.com.evil.io/file/x', 'web'],
    ['nor the name in the path', 'https://exemplo.com/figma.com', 'web'],
    ['nor the name before an @', 'https://figma.com@exemplo.com/x', 'web'],
    ['a port does not hide the host', 'https://www.figma.com:443/file/x', 'figma'],
    ['a trailing dot on the host is the same host', 'https://github.com./org', 'github'],
    ['no scheme', 'youtu.be/abc', 'youtube'],
    ['plain http', 'http://www.youtube.com/watch?v=a', 'youtube'],
    ['upper case', 'HTTPS://DOCS.GOOGLE.COM/SPREADSHEETS/D/1AB', 'gsheets'],
    ['spaces around', '  https://claude.ai/chat/x \n', 'claude'],
    ['a Google path that is no document kind', 'https://docs.google.com/drawings/d/1', 'web'],
    ['a document kind only counts as the first segment', 'https://docs.google.com/a/document/d/1', 'web'],
    ['a document kind on another host is nothing', 'https://exemplo.com/document/d/1', 'web'],
  ])('%s', (_name, url, id) => expect(linkService(url).id).toBe(id));

  it.each<[string, string]>([
    ['https://drive.google.com/drive/folders/1aB', 'Pasta do Google Drive'],
    ['https://drive.google.com/drive/u/1/folders/1aB?usp=sharing', 'Pasta do Google Drive'],
    ['https://drive.google.com/folders/1aB', 'Pasta do Google Drive'],
    ['https://drive.google.com/u/0/folders/1aB', 'Pasta do Google Drive'],
    ['https://drive.google.com/file/d/1aB/view?usp=sharing', 'Arquivo do Google Drive'],
    ['https://drive.google.com/open?id=1aB', 'Arquivo do Google Drive'],
    ['https://drive.google.com/file/d/folders/view', 'Arquivo do Google Drive'],
    ['https://drive.google.com/drive/u/x/folders/1aB', 'Arquivo do Google Drive'],
  ])('Drive %s is a %s', (url, kind) => expect(linkService(url)).toEqual({ id: 'gdrive', kind }));

  it.each<[string, string]>([
    ['www.exemplo.com.br/x', 'exemplo.com.br'],
    ['https://www.exemplo.com.br/x?y=1', 'exemplo.com.br'],
    ['https://Loja.Exemplo.com', 'loja.exemplo.com'],
    ['http://user:senha@www.exemplo.com:8080/x', 'exemplo.com'],
    ['https://wwwexemplo.com', 'wwwexemplo.com'],
    ['http://localhost:5173/', 'localhost'],
    ['https://[::1]:8080/x', '[::1]'],
  ])('any other site %s shows its host', (url, kind) => expect(linkService(url)).toEqual({ id: 'web', kind }));

  it.each(['mailto:alguem@exemplo.com', 'file:///C:/Projetos/logo.ai', 'https://', 'nada aqui', ''])(
    'without a host %j the kind is the whole address',
    (url) => expect(linkService(url)).toEqual({ id: 'web', kind: url }),
  );
});

describe('title without the service name', () => {
  it.each<[string, Parameters<typeof stripTitleSuffix>[0], string, string]>([
    ['Google Docs', 'gdocs', 'Briefing - Google Docs', 'Briefing'],
    ['Portuguese Docs', 'gdocs', 'Briefing - Documentos Google', 'Briefing'],
    ['Sheets with an en dash', 'gsheets', 'Orçamento – Google Sheets', 'Orçamento'],
    ['Portuguese Sheets with a bar', 'gsheets', 'Orçamento | Planilhas Google', 'Orçamento'],
    ['Slides ignoring case', 'gslides', 'Pitch - google slides', 'Pitch'],
    ['Portuguese Slides in capitals', 'gslides', 'Pitch - APRESENTAÇÕES GOOGLE', 'Pitch'],
    ['Forms', 'gforms', 'Inscrição - Formulários Google', 'Inscrição'],
    ['Drive', 'gdrive', 'Fotos do evento - Google Drive', 'Fotos do evento'],
    ['any Google name on any Google kind', 'gdrive', 'Briefing - Google Docs', 'Briefing'],
    ['a Google name not at the end stays', 'gdocs', 'Google Docs - Briefing', 'Google Docs - Briefing'],
    ['a Google name needs its separator', 'gdocs', 'Briefing Google Docs', 'Briefing Google Docs'],
    ['a Google name needs the space before', 'gdocs', 'Briefing- Google Docs', 'Briefing- Google Docs'],
    ['only one suffix goes', 'gdocs', 'A - Google Docs - Google Docs', 'A - Google Docs'],
    ['Canva', 'canva', 'Logo Alvor - Canva', 'Logo Alvor'],
    ['Canva without the second space', 'canva', 'Logo Alvor –Canva', 'Logo Alvor'],
    ['Canva with a bar', 'canva', 'Logo Alvor |Canva', 'Logo Alvor'],
    ['Canva needs the first space', 'canva', 'Logo Alvor-Canva', 'Logo Alvor-Canva'],
    ['Figma', 'figma', 'Logo – Figma', 'Logo'],
    ['Figma needs the second space', 'figma', 'Logo –Figma', 'Logo –Figma'],
    ['Pinterest', 'pinterest', 'Paleta outono | Pinterest', 'Paleta outono'],
    ['YouTube with a hyphen', 'youtube', 'Tutorial de kerning - YouTube', 'Tutorial de kerning'],
    ['YouTube with an en dash', 'youtube', 'Tutorial de kerning – YouTube', 'Tutorial de kerning'],
    ['YouTube not with a bar', 'youtube', 'Tutorial | YouTube', 'Tutorial | YouTube'],
    ['Dropbox with a hyphen', 'dropbox', 'logo.ai - Dropbox', 'logo.ai'],
    ['Dropbox not with a bar', 'dropbox', 'logo.ai | Dropbox', 'logo.ai | Dropbox'],
    ['GitHub in front', 'github', 'GitHub - org/repo: Um repositório', 'org/repo: Um repositório'],
    [
      'GitHub behind',
      'github',
      'Corrige a exportação · Issue #4 · org/repo · GitHub',
      'Corrige a exportação · Issue #4 · org/repo',
    ],
    ['GitHub is not cut after a hyphen', 'github', 'org/repo - GitHub', 'org/repo - GitHub'],
    ['Trello', 'trello', 'Cliente Alvor | Trello', 'Cliente Alvor'],
    ['Trello only after a bar', 'trello', 'Cliente Alvor - Trello', 'Cliente Alvor - Trello'],
    ['Behance in English', 'behance', 'Identidade Visual on Behance', 'Identidade Visual'],
    ['Behance in Portuguese', 'behance', 'Identidade Visual no Behance', 'Identidade Visual'],
    ['X in English', 'x', 'Estúdio on X: "Novo projeto"', 'Estúdio on X: "Novo projeto"'],
    ['X at the end in English', 'x', 'Estúdio on X', 'Estúdio'],
    ['X in Portuguese', 'x', 'Estúdio no X', 'Estúdio'],
    ['X after a slash', 'x', 'Estúdio: "Novo projeto" / X', 'Estúdio: "Novo projeto"'],
    ['X needs the space', 'x', 'Estúdio noX', 'Estúdio noX'],
    ['LinkedIn', 'linkedin', 'Alguém - Designer | LinkedIn', 'Alguém - Designer'],
    ['Miro', 'miro', 'Moodboard - Miro', 'Moodboard'],
    ['a service without a suffix keeps its title', 'notion', 'Briefing - Notion', 'Briefing - Notion'],
    ['another service’s suffix stays', 'figma', 'Tutorial - YouTube', 'Tutorial - YouTube'],
    ['the fallback keeps its title', 'web', 'Loja | Exemplo', 'Loja | Exemplo'],
    ['the title is trimmed', 'notion', '  Briefing \n', 'Briefing'],
    ['trailing space does not hide a suffix', 'youtube', 'Aula - YouTube \n', 'Aula'],
    ['a title that is only the suffix is empty', 'youtube', ' - YouTube', ''],
  ])('%s', (_name, id, title, stripped) => expect(stripTitleSuffix(id, title)).toBe(stripped));
});

describe('a pasted text as a web address', () => {
  it.each<[string, string, boolean]>([
    ['https', 'https://exemplo.com/a?b=1#c', true],
    ['http', 'http://exemplo.com', true],
    ['scheme in capitals', 'HTTPS://EXEMPLO.COM', true],
    ['surrounded by white space', '\n  https://exemplo.com/x \t', true],
    ['just under the length limit', 'https://exemplo.com/' + 'a'.repeat(1999 - 20), true],
    ['at the length limit', 'https://exemplo.com/' + 'a'.repeat(2000 - 20), false],
    ['two addresses', 'https://a.com https://b.com', false],
    ['an address in a sentence', 'veja https://exemplo.com', false],
    ['a line break inside', 'https://exemplo.com/\nx', false],
    ['a non-breaking space inside', 'https://exemplo.com/\u00a0x', false],
    ['another scheme', 'ftp://exemplo.com', false],
    ['no scheme', 'exemplo.com', false],
    ['a scheme only', 'https://', false],
    ['a tag', 'https://exemplo.com/<b>', false],
    ['a quote', 'https://exemplo.com/"x"', false],
    ['a closing angle bracket', 'https://exemplo.com/>', false],
    ['empty', '   ', false],
  ])('%s', (_name, text, expected) => expect(isWebAddress(text)).toBe(expected));
});

describe('address without its scheme', () => {
  it.each<[string, string]>([
    ['https://exemplo.com/x', 'exemplo.com/x'],
    ['HTTP://Exemplo.com', 'Exemplo.com'],
    ['exemplo.com/https://x', 'exemplo.com/https://x'],
    ['mailto:alguem@exemplo.com', 'mailto:alguem@exemplo.com'],
  ])('%s → %s', (url, bare) => expect(addressWithoutScheme(url)).toBe(bare));
});
