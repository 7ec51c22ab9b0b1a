// What the recordings say to the user.

export const BUSY = 'Já existe uma gravação em andamento.';
export const ONLY_IN_APP = 'A gravação só funciona no app instalado.';
export const ENGINE_MISSING = 'O motor de transcrição não veio junto com o app.';
export const NEED_MODEL = 'Baixe um modelo de transcrição para transcrever a gravação.';
export const OPEN_SETTINGS = 'Abrir configurações';
export const AUDIO_NOT_HERE =
  'O áudio desta gravação ainda não chegou neste PC. Confira a internet ou espere o outro PC sincronizar.';
export const PLAYER_AUDIO_NOT_HERE =
  'O áudio ainda não chegou neste PC. Confira a internet ou espere o outro PC sincronizar.';
export const DOWNLOADING_AUDIO = 'Baixando o áudio do Drive…';
export const DONE = 'Transcrição pronta';
export const DONE_SILENT = 'Transcrição pronta, mas nenhuma fala foi reconhecida';
export const OPEN_NOTE = 'Abrir nota';
export const FAILED = 'Erro na transcrição.';
export const failedToast = (error: string | null) => `Não deu para transcrever: ${error || 'erro desconhecido'}`;
export const modelReady = (label: string) => `Modelo ${label} pronto para usar`;
/** The marker in `error` of a recording waiting for a model. */
export const NO_MODEL = 'sem-modelo';
export const CANCELLED = 'cancelado';
