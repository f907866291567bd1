// The help dialog's five pages. Their texts are fixed.
import type { ReactNode } from "react";
import { MakerLinks, makerEmail, makerName } from "../../components/maker-links";
import { defaultSuffix } from "../../lib/contract";
import { engineText, helpVersion, openHelpLink, productName, shortcutList, uiText } from "./model";

const B = ({ children }: { children: ReactNode }) => <b className="font-semibold">{children}</b>;
const Code = ({ children }: { children: ReactNode }) => (
  <code className="rounded bg-zinc-100 px-1 py-0.5 font-mono whitespace-nowrap text-[11px] dark:bg-zinc-800">{children}</code>
);
const Kbd = ({ children }: { children: ReactNode }) => (
  <kbd className="inline-block min-w-7 rounded border border-zinc-300 bg-zinc-100 px-1.5 py-0.5 text-center font-mono text-[11px] dark:border-zinc-600 dark:bg-zinc-800">
    {children}
  </kbd>
);

export function HelpStep({ n, title, children }: { n: number; title: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex gap-3">
      <div className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-brand-500 text-xs font-bold text-white">
        {n}
      </div>
      <div className="min-w-0">
        <div className="font-semibold">{title}</div>
        <div className="mt-0.5 text-xs leading-relaxed text-zinc-600 dark:text-zinc-300">{children}</div>
      </div>
    </div>
  );
}

export function FeatureCard({ icon, title, children }: { icon: ReactNode; title: ReactNode; children?: ReactNode }) {
  return (
    <div className="rounded-lg border border-zinc-200 p-3 dark:border-zinc-800">
      <div className="flex items-center gap-2">
        <span className="text-lg">{icon}</span>
        <span className="font-semibold">{title}</span>
      </div>
      <div className="mt-1 text-xs leading-relaxed text-zinc-600 dark:text-zinc-300">{children}</div>
    </div>
  );
}

export function FaqItem({ q, children }: { q: ReactNode; children?: ReactNode }) {
  return (
    <details className="group rounded-lg border border-zinc-200 dark:border-zinc-800">
      <summary className="flex cursor-pointer list-none items-center gap-2 px-3 py-2.5 font-medium select-none [&::-webkit-details-marker]:hidden">
        <span className="text-brand-600 dark:text-brand-400">Q.</span>
        <span className="flex-1">{q}</span>
        <span className="text-zinc-400 transition-transform group-open:rotate-180">▾</span>
      </summary>
      <div className="px-3 pb-3 text-xs leading-relaxed text-zinc-600 dark:text-zinc-300">{children}</div>
    </details>
  );
}

export function QuickStartPage() {
  return (
    <div className="space-y-5">
      <div className="rounded-lg border border-brand-500/30 bg-brand-500/10 px-4 py-3">
        <div className="font-semibold text-brand-700 dark:text-brand-300">처음 사용하시나요?</div>
        <div className="mt-0.5 text-xs text-zinc-600 dark:text-zinc-300">
          이미지 압축·리사이즈·워터마크·일괄 처리 — 4 단계만 따라 하면 끝!
        </div>
      </div>
      <div className="space-y-4">
        <HelpStep n={1} title="파일 추가">
          파일을 창에 <B>끌어다 놓거나</B>, 상단의 <B>파일</B>/<B>폴더</B> 버튼으로 추가. 폴더를 추가하면 안쪽 이미지들이 자동으로
          스캔돼요.
        </HelpStep>
        <HelpStep n={2} title="옵션 선택">
          오른쪽 옵션 패널에서 <B>크기·효과·저장</B> 설정.
          <br />
          처음이면 <B>프리셋</B> 한 개만 누르면 끝 — 인스타 / 웹 / 썸네일 / 네이버 / 카카오톡 등.
        </HelpStep>
        <HelpStep n={3} title="출력 폴더 (선택)">
          하단의 <B>출력 폴더 선택</B> 버튼으로 결과 저장 위치 지정. 지정 안 하면 원본 옆에 <Code>{defaultSuffix}</Code> 접미사로
          저장.
        </HelpStep>
        <HelpStep n={4} title="변환 실행">
          오른쪽 아래 <B>N장 변환</B> 버튼 클릭 (또는 <Kbd>Enter</Kbd>). 진행률 + 절약 용량이 실시간 표시되고, 완료되면 우측
          하단에 알림.
        </HelpStep>
      </div>
      <div className="rounded-lg border border-zinc-200 bg-zinc-50 px-4 py-3 text-xs dark:border-zinc-800 dark:bg-zinc-800/40">
        <div className="mb-1.5 text-sm font-semibold">💡 추가 팁</div>
        <ul className="list-disc space-y-1 pl-4 leading-relaxed text-zinc-600 dark:text-zinc-300">
          <li>
            왼쪽 파일에 마우스 올리면 <B>▶ (이 파일만)</B> / <B>📂 (결과 폴더)</B> 액션이 보임
          </li>
          <li>
            파일이 많을 땐 <Kbd>Ctrl+F</Kbd> 로 검색
          </li>
          <li>가운데 영역은 변환 전/후 미리보기 — 슬라이더 움직이면 결과가 실시간 갱신</li>
        </ul>
      </div>
    </div>
  );
}

export function FeaturesPage() {
  return (
    <div className="space-y-4">
      <p className="leading-relaxed text-zinc-700 dark:text-zinc-200">
        {productName}는 <B>C++20으로 작성된 빠른 엔진</B>과 <B>직관적인 UI</B>를 결합한 이미지 처리 도구입니다. 포토샵 없이도
        일상적인 리사이즈/압축/워터마크 작업을 빠르게 끝낼 수 있어요.
      </p>
      <div className="grid grid-cols-2 gap-3">
        <FeatureCard icon="📐" title="다양한 리사이즈 모드">
          가로 고정 · 세로 고정 · 긴 변 ≤ · 짧은 변 ≤ · 비율 % · 맞춤(여백) · 채움(크롭). 비율은 자동 계산되니 한쪽만 지정하면
          됩니다.
        </FeatureCard>
        <FeatureCard icon="🔄" title="회전 / 뒤집기">
          90°·180°·270° 회전 + 좌우/상하 반전. 촬영 방향(EXIF)도 자동으로 바로잡아 줍니다.
        </FeatureCard>
        <FeatureCard icon="🎨" title="라운드 · 워터마크">
          모서리 라운드, 텍스트 워터마크(위치 9가지, 대각선 반복), PNG 로고 합성까지 — 저작권 보호에 완벽.
        </FeatureCard>
        <FeatureCard icon="🌈" title="색 보정">
          밝기·대비·채도·샤프닝 슬라이더. 미리보기에서 즉시 결과 확인.
        </FeatureCard>
        <FeatureCard icon="📦" title="목표 파일 크기 자동 압축">
          "500 KB 이하"처럼 크기 지정 → 품질을 자동 조절해 맞춰 줍니다. 블로그 / SNS 업로드 제한에 최적.
        </FeatureCard>
        <FeatureCard icon="📋" title="배치 + 파일명 정책">
          수백 장 일괄 처리. 출력 파일명을 원본 동일 / 접미사 / 일련번호 중 선택. 충돌 시 덮어쓰기 / 건너뜀 / 자동 번호 추가.
        </FeatureCard>
        <FeatureCard icon="💾" title="프리셋 저장">
          현재 설정을 한 번에 저장 → 다음에 클릭만으로 적용. 빌트인: 인스타 · 웹 · 썸네일 · 네이버 · 카카오톡 · 유튜브 등.
        </FeatureCard>
        <FeatureCard icon="⚙️" title="CLI 통합">
          cmd / PowerShell에서 <Code>kiv</Code> 명령으로 자동화 가능. Windows 우클릭 메뉴에도 등록 (설정 → CLI 통합).
        </FeatureCard>
      </div>
    </div>
  );
}

export function ShortcutsPage() {
  return (
    <div className="divide-y divide-zinc-100 dark:divide-zinc-800">
      {shortcutList.map((row) => (
        <div
          key={row.label}
          className="flex items-center justify-between rounded px-2 py-2 hover:bg-zinc-50 dark:hover:bg-zinc-800/50"
        >
          <span>{row.label}</span>
          <span className="flex gap-1">
            {row.keys.map((k) => (
              <Kbd key={k}>{k}</Kbd>
            ))}
          </span>
        </div>
      ))}
    </div>
  );
}

export function FaqPage() {
  return (
    <div className="space-y-2">
      <FaqItem q="결과 파일은 어디로 저장되나요?">
        지정한 <B>출력 폴더</B>에 저장됩니다. 지정하지 않으면 원본 파일 옆에 <Code>{defaultSuffix}</Code> 접미사를 붙여 저장돼요.
        파일명 정책을 <B>일련번호</B>로 고르면 vacation_001.jpg 같은 이름으로 저장됩니다.
      </FaqItem>
      <FaqItem q="원본 사진이 손상되지는 않나요?">
        {productName}는 <B>원본을 절대 수정하지 않습니다</B>. 결과는 항상 새 파일로 저장돼요. 다만 파일명 정책을 '원본 동일'로
        두고 원본과 같은 폴더에 저장하면서 충돌 정책이 '덮어쓰기'이면 원본 이미지가 덮어써질 수 있습니다.
      </FaqItem>
      <FaqItem q="EXIF (촬영 정보, GPS 등)는 어떻게 되나요?">
        기본적으로 출력 시 EXIF는 제거됩니다(개인정보 보호). 다만 EXIF의 회전 방향 정보는 변환 전에 자동 적용돼요. Settings → 변환
        기본값 → EXIF 자동 회전 토글로 끌 수도 있습니다.
      </FaqItem>
      <FaqItem q="JPEG 품질과 목표 파일 크기 중 어느 게 좋나요?">
        <B>품질</B>은 화질을 일정하게 유지하고, <B>목표 크기</B>는 파일 용량을 맞춰 줍니다. 업로드 용량 제한이 있다면 목표 크기를,
        화질이 중요하다면 품질 슬라이더를 쓰세요.
      </FaqItem>
      <FaqItem q="투명한 PNG 워터마크를 이미지로 추가하려면?">
        오른쪽 옵션 → 효과 → 이미지 워터마크 토글 → PNG 파일 선택. 크기 / 위치 / 투명도 / 여백을 슬라이더로 조정하세요. 알파
        채널이 그대로 합성됩니다.
      </FaqItem>
      <FaqItem q="저작권 보호용으로 워터마크를 전체에 깔고 싶어요">
        텍스트 워터마크의 <B>대각선 반복 (저작권 보호)</B> 체크박스를 켜세요. 텍스트가 30° 기울어진 채로 이미지 전체에 반복됩니다.
      </FaqItem>
      <FaqItem q="cmd 창에서도 사용할 수 있나요?">
        네. 설정의 CLI 통합 페이지에서 kiv 같은 이름을 등록하면 어느 명령 프롬프트에서든 쓸 수 있어요. 폴더 우클릭 메뉴(빠른 압축,
        인스타, 웹, 썸네일)도 한 번에 등록할 수 있습니다. 예: <Code>cd C:\photos</Code> 후 <Code>kiv</Code> 만 입력하면 폴더의
        이미지가 <Code>./resized/</Code>로 변환됩니다.
      </FaqItem>
      <FaqItem q="설정과 프리셋은 저장되나요?">
        네, 자동으로 저장됩니다. 모든 설정은 바꾸는 즉시 저장되고, 프리셋 옆 <B>+ 저장</B> 버튼으로 나만의 설정을{" "}
        <Code>%APPDATA%\kiv\presets\</Code>에 저장할 수 있어요.
      </FaqItem>
      <FaqItem q="다국어 지원되나요?">
        한국어 / 영어 / 日本語 / 中文(간/번) / Español / Français / Deutsch / Português / Русский / Tiếng Việt / ไทย 12개 언어.
        Settings → 외관 → 언어에서 변경 (앱 즉시 반영).
      </FaqItem>
      <FaqItem q="이미지가 변환되지 않거나 오류가 나면?">
        ① 결과 폴더에 쓰기 권한이 있는지 확인 ② 원본 파일이 잠겨있지 않은지 확인. 파일 카드에 빨간 ! 배지와 오류 메시지가
        표시됩니다. 그래도 해결되지 않으면 {makerEmail} 로 문의해 주세요.
      </FaqItem>
    </div>
  );
}

export function DeveloperPage() {
  return (
    <div className="space-y-5">
      <div className="flex items-center gap-4">
        <div className="flex h-16 w-16 shrink-0 items-center justify-center rounded-2xl bg-linear-to-br from-indigo-500 via-brand-500 to-cyan-500 text-2xl font-bold text-white shadow-lg">
          {productName.charAt(0)}
        </div>
        <div>
          <div className="text-lg font-semibold">{productName}</div>
          <div className="text-xs text-zinc-500 dark:text-zinc-400">이미지 리사이저 · 워터마크 · 배치</div>
          <div className="font-mono text-[11px] text-zinc-400 dark:text-zinc-500">v{helpVersion}</div>
        </div>
      </div>
      <div>
        <div className="text-[10px] tracking-wider text-zinc-500 uppercase dark:text-zinc-400">개발자</div>
        <div className="mt-1 text-base">{makerName}</div>
        <MakerLinks open={(url) => void openHelpLink(url)} className="mt-2 text-sm" />
      </div>
      <div className="text-xs">
        <div className="flex justify-between gap-4 border-b border-zinc-100 py-1.5 dark:border-zinc-800">
          <span className="shrink-0 text-zinc-500 dark:text-zinc-400">엔진</span>
          <span className="text-right font-mono">{engineText}</span>
        </div>
        <div className="flex justify-between gap-4 border-b border-zinc-100 py-1.5 dark:border-zinc-800">
          <span className="shrink-0 text-zinc-500 dark:text-zinc-400">UI</span>
          <span className="text-right font-mono">{uiText}</span>
        </div>
      </div>
    </div>
  );
}
