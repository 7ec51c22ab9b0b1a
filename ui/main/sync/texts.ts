// What the page says about replication.

import type { SyncState } from '../../shared/bridge-names';
import { relativeTime } from '../../shared/format';

export const SYNC_TEXTS = {
  status: {
    off: 'Sincronização desligada',
    idle: 'Sincronizado',
    syncing: 'Sincronizando…',
    offline: 'Offline',
    error: 'Erro na sincronização',
    auth: 'Conecte a conta de novo',
    choice: 'Escolha como juntar os dados',
  } satisfies Record<SyncState['status'], string>,
  connecting: 'Conectando ao Drive',
  upToDate: 'Tudo em dia.',
  offline: 'Sem conexão com o Google Drive. As alterações ficam guardadas aqui e sobem quando a internet voltar.',
  auth: 'O acesso ao Google Drive expirou ou foi removido. Conecte a conta de novo nas Configurações.',
  choice: 'Este PC e o Drive já têm dados. Escolha como juntar para começar.',
  error: 'Algo deu errado. O Nuvra tenta de novo em alguns minutos.',
  waiting: 'esperando para subir.',
  otherPcs: 'Outros PCs',
  settings: 'Configurações',
  syncNow: 'Sincronizar agora',
  deviceName: 'Nome deste PC',
  lastSync: 'Última sincronização',
  never: 'Ainda não sincronizou.',
  auto: 'sincroniza sozinho a cada 3 minutos, ao concluir uma tarefa e ao sair.',
  reconnect: 'Conectar de novo',
  choose: 'Escolher',
  notSynced:
    'Posição e estado da ilha, microfone, fontes de áudio e modelo de transcrição, avisos já vistos, altura das caixas de comentário e os modelos do Whisper (cada PC baixa os seus). Anexos e áudios vindos de outro PC são baixados na hora em que você abrir.',
  appOnly: 'A sincronização só funciona no app.',
  blankName: 'Digite um nome para este PC.',
  dialogTitle: 'Primeira sincronização',
  elsewhere: (title: string | null, computer: string) =>
    `“${title ?? 'Esta tarefa'}” também está rodando no ${computer}. O tempo conta nos dois PCs.`,
  dialogText: (names: readonly string[]) =>
    `Este PC já tem dados, e o Google Drive também (de ${names.length ? names.join(', ') : 'outro PC'}). Como você quer começar? Antes de qualquer coisa, o Nuvra faz um backup deste PC.`,
  modes: [
    {
      mode: 'merge',
      label: 'Juntar os dois',
      note: 'recomendado',
      text: 'Fica tudo: as tarefas e notas deste PC e as do Drive. Se o mesmo item foi mudado nos dois, vale a mudança mais recente.',
      button: 'Juntar e sincronizar',
    },
    {
      mode: 'drive',
      label: 'Usar só os do Drive',
      note: null,
      text: 'Os dados deste PC são trocados pelos que estão no Drive. Bom para um PC novo ou que ficou desatualizado.',
      button: 'Usar os do Drive',
    },
    {
      mode: 'local',
      label: 'Usar só os deste PC',
      note: null,
      text: 'O Drive (e os outros PCs, na próxima sincronização deles) passam a ter só os dados deste PC. O que só existe lá é apagado.',
      button: 'Usar os deste PC',
    },
  ],
} as const;

export const syncStatusLabel = (state: SyncState): string => SYNC_TEXTS.status[state.status];

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The lines under the status: what is happening and what waits to go up. */
export function syncDetails(state: SyncState): string[] {
  const lines: string[] = [];
  switch (state.status) {
    case 'syncing':
      lines.push(state.progress || SYNC_TEXTS.connecting);
      break;
    case 'idle':
      lines.push(state.lastSync > 0 ? `Última sincronização ${relativeTime(state.lastSync)}.` : SYNC_TEXTS.upToDate);
      break;
    case 'offline':
      lines.push(SYNC_TEXTS.offline);
      break;
    case 'auth':
      lines.push(SYNC_TEXTS.auth);
      break;
    case 'choice':
      lines.push(SYNC_TEXTS.choice);
      break;
    case 'error':
      lines.push(state.lastError || SYNC_TEXTS.error);
      break;
    default:
      break;
  }
  if (state.status !== 'syncing' && state.status !== 'off') {
    const waiting = [
      state.pending > 0 ? plural(state.pending, 'alteração', 'alterações') : '',
      state.pendingFiles > 0 ? plural(state.pendingFiles, 'arquivo', 'arquivos') : '',
    ].filter(Boolean);
    if (waiting.length) lines.push(`${waiting.join(' e ')} ${SYNC_TEXTS.waiting}`);
  }
  return lines;
}

/** "{relative} · sincroniza sozinho…", or "Ainda não sincronizou.". */
export function lastSyncLine(lastSync: number): string {
  return lastSync > 0 ? `${relativeTime(lastSync)} · ${SYNC_TEXTS.auto}` : SYNC_TEXTS.never;
}
